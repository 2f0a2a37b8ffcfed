// A TextProvider from a table, for tests. Unknown numbers have no text (LoadString returns 0).
#pragma once

#include <map>
#include <string>

#include "text/text_provider.h"

class TableTextProvider : public TextProvider {
  public:
    TableTextProvider() = default;
    explicit TableTextProvider(std::map<MessageId, std::string> texts) : texts_(std::move(texts)) {}

    void set(MessageId id, std::string text) { texts_[id] = std::move(text); }

    int loadString(MessageId id, char* buffer, int room) const override;

    // Texts that make every number and argument visible: "<5338 %u|%s|%s>" style formats for the
    // format strings, "<5392>" for the others.
    static TableTextProvider Visible();

  private:
    std::map<MessageId, std::string> texts_;
};
