#include "startup/gui_app.h"

wxIMPLEMENT_APP(GUI);
