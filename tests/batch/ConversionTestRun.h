// Running real conversions in a test: documents imported as the main window
// imports them, their jobs converted by a real worker (the page pipeline and
// the standard writers) with the program folder of the test executable, and
// a package opened by the office suite and saved in another format. Everything
// runs on the calling thread but the worker's own; commands run through the
// shell and leave their files in the folder they are given.
#pragma once

#include "batch/ConversionJob.h"
#include "batch/ConversionObserver.h"
#include "batch/DocumentItem.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CDocumentList;
class PageSource;

namespace e2etest {

// A document record for `path` with its page count, all pages, for `format`.
std::unique_ptr<CDocumentItem> ImportForTest(const std::filesystem::path& path, int format, int index);

// Converts the jobs one after another on a real worker; the result status of
// each job, in order (empty when the worker did not finish in time).
std::vector<ConversionStatus> ConvertJobs(const std::vector<ConversionJob>& jobs);

// The status of converting `pdf` alone, all its pages, to `format` into a
// new folder `out`, recognising its pages' text in English when `ocr`; a
// failed status when the worker gave none.
ConversionStatus ConvertOne(const std::filesystem::path& pdf, int format, const std::filesystem::path& out,
                            bool ocr = false);

// The same on a worker that reads each page's areas from `list` (null: none),
// as the main window's worker does.
std::vector<ConversionStatus> ConvertJobsInList(const CDocumentList* list, const std::vector<ConversionJob>& jobs);

// Runs one batch over the whole list into `out` as the main window does (the
// batch driver hands the worker each job and the files it may convert ahead),
// through `pages` (the real page pipeline when null) and the real writers;
// `observer` sees every status. False when the batch did not end.
bool RunRealBatch(CDocumentList& list, const std::filesystem::path& out, ConversionObserver& observer,
                  std::unique_ptr<PageSource> pages = nullptr);

// Converts `pdf` once into each of `formats`, writing into `out`, as one
// batch of a document list so that pages get their tables from automatic
// detection as in the program; the result of each job, in order (empty when
// the worker did not finish in time).
std::vector<ConversionStatus> ConvertToFormats(const std::filesystem::path& pdf, const std::vector<int>& formats,
                                               const std::filesystem::path& out);

// The package saved by the office suite as `format` ("pdf", "odt"...), with
// its own profile under `work`; an empty path when it made none.
std::filesystem::path OfficeConvert(const std::filesystem::path& package, const std::string& format,
                                    const std::filesystem::path& work);

}  // namespace e2etest
