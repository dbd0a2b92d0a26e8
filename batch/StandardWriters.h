// The writers of this build behind the driver's writer interface: the Word
// writer's two objects (normal pages; OCR pages, plain text and page images)
// and the presentation writer.
// Formats without a writer here get none, and their jobs fail with a message.
// The set and its writers belong to the worker thread.
#pragma once

#include "batch/DocumentWriter.h"

#include <memory>

std::unique_ptr<WriterSet> MakeStandardWriters();
