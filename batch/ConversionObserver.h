// How the conversion worker reports: one call per status, made on the worker
// thread, which waits until the call returns. An observer that hands the
// status to another thread must block until that thread has handled it. The
// observer may call SubmitJobs and Cancel on the worker from inside the call;
// it must not call Stop from there.
#pragma once

#include <string>
#include <utility>

enum : int {
    CONVERT_DONE = 0,
    CONVERT_FAILED = 1,     // the document cannot be opened, or its output cannot be written
    CONVERT_CANCELLED = 2,
    CONVERT_PROGRESS = 3,
};

struct ConversionStatus {
    int fileIndex = 0;       // the job's 1-based file index
    int kind = CONVERT_DONE;
    float fraction = 0.0f;   // part of the file done; 0 in result reports
    std::wstring message;    // why a file failed, or what it lost; empty otherwise
    // Result reports only: the pages the writer received and the pages that
    // could not be converted.
    int pagesWritten = 0;
    int pagesFailed = 0;
    // Done reports only: where the output went when that is not the job's
    // output path (another file took the name while it converted).
    std::wstring outputPath;

    ConversionStatus() = default;
    ConversionStatus(int fileIndex_, int kind_, float fraction_, std::wstring message_ = {}, int pagesWritten_ = 0,
                     int pagesFailed_ = 0, std::wstring outputPath_ = {})
        : fileIndex(fileIndex_), kind(kind_), fraction(fraction_), message(std::move(message_)),
          pagesWritten(pagesWritten_), pagesFailed(pagesFailed_), outputPath(std::move(outputPath_))
    {
    }

    bool operator==(const ConversionStatus&) const = default;
};

class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;
    virtual void OnConversionStatus(const ConversionStatus& status) = 0;
};
