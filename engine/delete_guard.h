// The delete guard: a transfer file that would delete more persons than MaxDeletes allows is not
// applied without the operator's consent. The deletes are counted before any line is applied:
// every "P" and "C" line with the action "D" that the parser takes (a line it refuses deletes
// nothing). The limit is a count, or a percentage of the persons stored, rounded down.
//
// Unattended runs (zal-cli watch, automatic mode) leave such a file where it is and say so once
// per file (DeleteGuardNotice); zal-cli transfer refuses it unless given a limit of its own; the
// Transfer dialog asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/message_ids.h"
#include "database/database.h"
#include "platform/cp1252.h"
#include "platform/file_identity.h"
#include "record/transfer_record.h"
#include "settings/settings.h"
#include "text/text_provider.h"
#include "transfer/line_splitter.h"

struct DeleteGuardCheck {
    MessageId result = msg::Success;  // 0 when the file was counted; 5452 when it could not be
                                      // opened, 5454 when reading it failed, 5491 when the
                                      // persons stored could not be counted
    bool over = false;                // more deletes than the limit: hold the file back
    std::uint32_t deletes = 0;        // the delete lines that the parser takes
    std::uint32_t limit = 0;          // the limit in persons (a percentage worked out); when not
                                      // over, at least `deletes`
};

// Counts the delete lines of the transfer file at `path`, read like a run reads it (`encoding`
// for a file without a byte-order mark) with a reader of its own, which it leaves closed. 0, 5452
// when the file cannot be opened (also while another program has it open), or 5454 when reading
// fails.
[[nodiscard]] MessageId DeleteGuard_CountDeletes(const char* path, TextEncoding encoding,
                                                 std::uint32_t& deletes);

// Counts the delete lines as DeleteGuard_CountDeletes does, from lines handed over one by one:
// the spool copy's (transfer/input_spool.h), so that the count comes from the very bytes that a
// run applies, in the pass that copies them.
class DeleteCounter : public InputLineHandler {
  public:
    void line(const char* lineBuffer, const InputLine& line) override;
    std::uint32_t deletes() const { return deletes_; }

  private:
    TransferRecord record_{};
    std::uint32_t deletes_ = 0;
};

// Counts the deletes and compares them with `limit`. With the guard off nothing is read and the
// file is not over. A percentage counts the persons stored only as far as the decision needs.
DeleteGuardCheck DeleteGuard_Check(Database& database, const char* path, TextEncoding encoding,
                                   const DeleteLimit& limit);

// The operator's text of an over-limit check: `id` (msg::DeletesHeld or msg::ConfirmManyDeletes)
// with the deletes, the limit and `allowedBy`, the setting or option that allows more
// (Windows-1252, not cut to a text buffer).
std::string DeleteGuard_Text(const TextProvider& texts, MessageId id, const DeleteGuardCheck& check,
                             std::string_view allowedBy);

// Saying once per file that it is held back: a poll that finds the same file held again (same
// path, not replaced, rewritten or grown) stays silent.
class DeleteGuardNotice {
  public:
    // True when the file at `path` is not the one told last; it is then the one told.
    bool firstTime(const char* path);
    // The held file is gone or was applied: the next held file is told, even if it looks the same.
    void clear() { holding_ = false; }

  private:
    bool holding_ = false;
    std::string path_;
    FileIdentity identity_{};
};
