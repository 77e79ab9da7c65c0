#pragma once

#include "vcl/form_description.h"

// Every setting of the main window and of its controls.
extern const vcl::TFormDescription Form1Description;
