// The language libraries: finding them, the current one, switching, and the text provider that
// takes every text from the current library.
#pragma once

#include <cstdint>

#include "base/message_ids.h"
#include "platform/resource_library.h"
#include "text/text_provider.h"

struct LanguageEntry {
    char path[128];  // the library's full path, at most 127 characters
    char
        name[16];  // display name msg::LanguageName, at most 15 characters; empty when not loadable
};

struct LanguageTable {
    LanguageEntry entries[32];
    std::uint16_t count;  // rows filled, 0 to 32
};

// The window parts that a switch changes; the user interface implements them. The headless
// command has none.
class LanguageWindow {
  public:
    virtual ~LanguageWindow() = default;
    virtual void setTitle(const char* title) = 0;  // Windows-1252
    virtual void setMenu(const Menu& menu) = 0;
    virtual void redraw() = 0;
};

// Fills `table` from the libraries ZAL_????.DLL in `languageDirectory` (which ends in the
// separator); returns the count, 0 to 32, including libraries whose names stayed empty.
std::uint16_t Language_Enumerate(const char* languageDirectory, LanguageTable& table);

enum class LanguageSwitchResult {
    Switched,
    CannotLoad,  // the library cannot be loaded
    NoTitle,     // it lacks msg::MainTitle
    NoMenu,      // it lacks the menu "menuMain"
};

// The program's own text for a failed switch ("Could Not Load Language File" and so on), shown
// when no language text can be relied on.
const char* Language_SwitchFailureText(LanguageSwitchResult result);

// The current language library of one program run, with the text provider that takes every text
// from it. It holds kAppInstance until a library has been loaded, and frees a loaded library when
// it is released or destroyed. The program owns one and hands it to whoever needs its texts or
// switches the language; each instance is independent of any other.
class CurrentLanguage {
  public:
    CurrentLanguage() = default;
    ~CurrentLanguage();
    CurrentLanguage(const CurrentLanguage&) = delete;
    CurrentLanguage& operator=(const CurrentLanguage&) = delete;

    // The current library; kAppInstance until a library has been loaded.
    ModuleHandle library() const { return library_; }
    // Makes `module` the current library (start-up). The previous one is not freed here.
    void setLibrary(ModuleHandle module) { library_ = module; }
    // Frees the current library unless it is kAppInstance, and makes kAppInstance current: the
    // shutdown, and the destructor.
    void release();

    // Makes the entry's library the current one: loads it, writes the Language setting, frees the
    // previous library, and sets the title msg::MainTitle and the menu "menuMain" through `window`
    // (when given). A library that cannot be loaded, or lacks msg::MainTitle or the menu, is not
    // taken: the current library and the setting stay, and the result names the problem.
    // `settingWritten` (when given) receives the result of writing the Language setting, which the
    // switch itself does not look at.
    LanguageSwitchResult switchTo(const LanguageEntry& entry, LanguageWindow* window,
                                  MessageId* settingWritten = nullptr);

    // The texts of the current library; the provider follows every later switch.
    const TextProvider& texts() const { return texts_; }

  private:
    class LibraryTexts : public TextProvider {
      public:
        explicit LibraryTexts(const CurrentLanguage& language) : language_(language) {}
        int loadString(MessageId id, char* buffer, int room) const override;

      private:
        const CurrentLanguage& language_;
    };

    ModuleHandle library_ = kAppInstance;
    LibraryTexts texts_{*this};
};
