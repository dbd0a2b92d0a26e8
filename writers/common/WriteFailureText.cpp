/*
 * Puts together failure messages from the first write failure noted on the thread, choosing
 * between the temporary folder and the output as the place to name and adding the system's reason.
 */
#include "writers/common/WriteFailureText.h"

#include "model/Encoding.h"
#include "model/WriteFailure.h"
#include "platform/TempFolder.h"

#include <system_error>

namespace {

bool InPrivateTempFolder(const std::filesystem::path& place)
{
    const std::filesystem::path folder = PrivateTempFolder();
    if (folder.empty())
        return false;
    const std::string& inside = place.native();
    const std::string& base = folder.native();
    // The byte after the prefix must end a path part: for a base of /tmp/a, /tmp/a and /tmp/a/x
    // match but /tmp/ab does not.
    return inside.compare(0, base.size(), base) == 0 &&
           (inside.size() == base.size() || inside[base.size()] == '/' || base.back() == '/');
}

}  // namespace

std::wstring CannotBeWritten(const std::wstring& what, const std::wstring& output)
{
    const std::optional<WriteFailure> failure = FirstWriteFailure();
    std::wstring text = what;
    if (failure && InPrivateTempFolder(failure->place))
        text += L" cannot be written into the temporary folder";
    else
        text += L" cannot be written to " + output;
    return text + WriteFailureReason();
}

std::wstring WriteFailureReason()
{
    const std::optional<WriteFailure> failure = FirstWriteFailure();
    return failure ? SystemReason(failure->error) : std::wstring();
}

std::wstring SystemReason(int error)
{
    // No error gives no text, so callers can append the result as it is.
    if (error == 0)
        return {};
    return L": " + Utf8ToWString(std::generic_category().message(error));
}
