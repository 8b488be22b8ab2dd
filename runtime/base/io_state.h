// Character-device fields of dseg, one record per owner.
#pragma once

#include "runtime/base/device_state.h"
#include "runtime/base/file_state.h"
#include "runtime/base/keyboard_state.h"
