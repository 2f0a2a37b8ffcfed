/*
 * Holds the shared interface state and converts texts between the engine's Windows-1252 and Qt's
 * Unicode.
 */
#include "ui/ui_state.h"

#include "platform/cp1252.h"
#include "settings/language.h"
#include "settings/message_text.h"

UiState& Ui_State() {
    static UiState state;
    return state;
}

const TextProvider& Ui_Texts() {
    // Looked up on every call, so a provider set or removed in the state takes effect with the
    // next text.
    const TextProvider* texts = Ui_State().texts;
    return texts ? *texts : Language_Texts();
}

QString Ui_Text(std::uint16_t id) {
    return Ui_FromEngine(Text_Get(Ui_Texts(), id).c_str());
}

QString Ui_FromEngine(const char* text) {
    return QString::fromStdString(Cp1252_ToUtf8(text ? text : ""));
}

std::string Ui_ToEngine(const QString& text) {
    return Cp1252_FromUtf8(text.toStdString());
}

bool Ui_ToEngineExact(const QString& text, std::string& out) {
    return Cp1252_FromUtf8(text.toStdString(), out);
}
