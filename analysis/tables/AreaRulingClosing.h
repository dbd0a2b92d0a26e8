// Tidies a table area's own rulings before its table is built: rulings that
// touch nothing and short stubs go, and a long ruling met at one end only gets
// a perpendicular ruling across its free end. The area owns every ruling that
// is deleted or added here; a border pointer whose ruling is deleted is
// cleared. One thread at a time per area; nothing fails.
#pragma once

#include "model/PageRecords.h"

void CloseAreaRulings(PageArea& area);
