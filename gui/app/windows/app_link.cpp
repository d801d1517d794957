#include "windows/app_link.h"

#include <wx/app.h>

const spAppLink* GetAppLink() {
    return dynamic_cast<const spAppLink*>(wxApp::GetInstance());
}
