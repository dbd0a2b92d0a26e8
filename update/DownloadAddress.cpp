/*
 * Decides by scheme and host whether an address may be fetched. Parse splits the address with
 * libcurl and yields nothing for text it cannot split, and both public checks treat that as a
 * refusal.
 */
#include "update/DownloadAddress.h"

#include "model/Encoding.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

struct SchemeAndHost {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 in brackets
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Parsed by the same library that will connect, so the host we judge is the
// host it would reach (user names, ports and odd spellings included).
std::optional<SchemeAndHost> Parse(const std::string& url)
{
    // The length 5 keeps the leading NUL in the set. c_str() would end at a NUL inside the
    // address, and the rest would go unjudged.
    if (url.empty() || url.find_first_of(std::string("\0 \t\r\n", 5)) != std::string::npos)
        return std::nullopt;
    CURLU* handle = curl_url();
    if (!handle)
        return std::nullopt;
    std::optional<SchemeAndHost> result;
    // The flag lets libcurl split addresses whose scheme it cannot fetch; the callers then refuse
    // them by scheme.
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        // An address without a host, as file: addresses usually are, gives no result.
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
            result = SchemeAndHost{Lower(scheme), Lower(host)};
        // Both strings belong to libcurl and were copied above; curl_free accepts null.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(handle);
    return result;
}

bool IsLoopbackHost(const std::string& host)
{
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace

bool IsLoopbackHttpAddress(const std::string& url)
{
    const auto parts = Parse(url);
    return parts && parts->scheme == "http" && IsLoopbackHost(parts->host);
}

bool IsAllowedDownloadAddress(const std::string& url)
{
    const auto parts = Parse(url);
    if (!parts)
        return false;
    if (parts->scheme == "https")
        return true;
    return parts->scheme == "http" && IsLoopbackHost(parts->host);
}

bool IsAllowedDownloadAddress(const std::wstring& url)
{
    return IsAllowedDownloadAddress(WStringToUtf8(url));
}
