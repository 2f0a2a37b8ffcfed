/*
 * Interface texts are looked up by id as Windows-1252 and reach Qt through UTF-8; text for the
 * engine takes the reverse way.
 */
#include "apps/gui/ui_state.h"

#include "platform/cp1252.h"
#include "text/language.h"
#include "text/message_text.h"

const TextProvider& Ui_Texts(const UiState& state) {
    return state.texts ? *state.texts : state.language.texts();
}

QString Ui_Text(const UiState& state, std::uint16_t id) {
    return Ui_FromEngine(Text_Get(Ui_Texts(state), id).c_str());
}

// The & marks are removed before the conversion, while the text is still Windows-1252.
QString Ui_PlainText(const UiState& state, std::uint16_t id) {
    return Ui_FromEngine(Text_WithoutMnemonic(Text_Get(Ui_Texts(state), id)).c_str());
}

// A null `text` gives an empty QString.
QString Ui_FromEngine(const char* text) {
    return QString::fromStdString(Cp1252_ToUtf8(text ? text : ""));
}

// The caller gets no sign of unrepresentable characters; Ui_ToEngineExact reports them.
std::string Ui_ToEngine(const QString& text) {
    return Cp1252_FromUtf8(text.toStdString());
}

bool Ui_ToEngineExact(const QString& text, std::string& out) {
    return Cp1252_FromUtf8(text.toStdString(), out);
}
