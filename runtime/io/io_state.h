// Character-device fields of dseg, one record per owner.
#pragma once

#include "runtime/io/device_state.h"
#include "runtime/io/file_state.h"
#include "runtime/io/keyboard_state.h"
