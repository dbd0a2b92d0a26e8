// The writers of this build behind the driver's writer interface: the Word
// writer's two objects (converted pages; pages recognised by OCR); the plain
// text writer; the page-image writer;
// the rich-text writer's two (RTF and DOC, normal and OCR pages); the two
// spreadsheet writers (XLSX and CSV jobs: the border-table writer for the
// border method, the one that rebuilds tables from the text for every other);
// the presentation writer; the EPUB writer.
// Formats without a writer here get none, and their jobs fail with a message.
// A set and its writers belong to the thread that converts with them: the
// worker's, or that of a file converted ahead (MakeAnother).
#pragma once

#include "batch/DocumentWriter.h"

#include <memory>

std::unique_ptr<WriterSet> MakeStandardWriters();
