#pragma once
// The seek kinds of the B+-tree are the index condition kinds of the table scans.

#include "engine/schema/scan_condition_kind.h"
