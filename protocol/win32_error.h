#pragma once

// Win32ErrorText: the system's text for a Win32 error code, in the user's language.
#include "common/wide_text_windows.h"
