// The Input dialog: chooses the transfer file among the *.ZAL files of the product directory.
// Ends with 1 after OK, 0 after Cancel.
#pragma once

#include <string>
#include <vector>

#include "ui/template_dialog.h"

class InputDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kDirectory = 2063;
    static constexpr std::uint16_t kList = 2064;

    InputDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;
};

// DlgDirList for a specification "<directory>*.ZAL": the names of the ordinary read-write files
// in the directory whose extension is that of the pattern (without regard to case), unsorted.
// Hidden files (a leading dot) are left out. An empty directory means the current one.
std::vector<std::string> Input_ListFiles(const std::string& directory,
                                         const std::string& extension);
