// The build's check of every form file: each one given is checked against the class registry
// (classes, properties with values of their kind, handlers) without making anything. Prints the
// first fault of each file as "file:line: message" and exits 1 when any file has one.
#include <fstream>
#include <iostream>
#include <sstream>

#include "dialogs/Base_DlgForm.h"
#include "dialogs/BaseListFrame_Select.h"
#include "listframe/Base_ListFrame.h"
#include "module/ZnMOVRTANIK_PLUS_Edit.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "vcl/FormFile.h"
#include "zn/FolderForm.h"
#include "zn/MsgBoxForm.h"
#include "zn/WaitForm.h"

int main(int argc, char** argv) {
    // The forms' own classes; the classes of their components become known through the forms'
    // published fields and the toolkit's list.
    for (TClassMeta& (*cls)() :
         {&TznWaitForm::StaticClass, &TznMsgBoxForm::StaticClass, &TznFolderForm::StaticClass,
          &TBaseDialogForm::StaticClass, &TFrmMOVRTANIK_PLUS_Edit::StaticClass, &TSelectForm::StaticClass,
          &TBaseListFrame::StaticClass, &TFrmMOVRTANIK_PLUS::StaticClass})
        cls();
    int faults = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            ++faults;
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            CheckFormFile(text.str(), argv[i]);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            ++faults;
        }
    }
    return faults ? 1 : 0;
}
