/*
 * Turns table areas into JSON by plain string concatenation and reads an area box back from text.
 * An areas array nests one object per area, that object nests the described table, and the table
 * nests its cells. Cell text goes through JsonString for escaping. The functions share no state,
 * so they can be called in any order.
 */
#include "tools/pagedump/PreviewJson.h"

#include "analysis/tables/TableSummary.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tools/pagedump/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string BoxJson(const RectF& box)
{
    return "[" + JsonNumber(box.x) + "," + JsonNumber(box.y) + "," + JsonNumber(box.width) + "," +
           JsonNumber(box.height) + "]";
}

std::string DetectedTableJson(const DetectedTable& table)
{
    std::string out = "{\"box\":" + BoxJson(table.box);
    out += ",\"rows\":" + std::to_string(table.rows) + ",\"cols\":" + std::to_string(table.columns);
    out += ",\"cells\":[";
    for (size_t c = 0; c < table.cells.size(); ++c) {
        const DetectedCell& cell = table.cells[c];
        out += c ? ",{" : "{";
        out += "\"row\":" + std::to_string(cell.row) + ",\"col\":" + std::to_string(cell.column) +
               ",\"rowspan\":" + std::to_string(cell.rowSpan) + ",\"colspan\":" + std::to_string(cell.columnSpan) +
               ",\"text\":" + JsonString(WStringToUtf8(cell.text)) + "}";
    }
    return out + "]}";
}

std::optional<float> ParseFloat(const char* begin, const char* end)
{
    float value = 0.0f;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    // Stopping short of the end rejects trailing characters, so "12pt" fails at the p. from_chars
    // also accepts "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::string TableAreaJson(const PageArea& area)
{
    std::string out = "{\"page\":" + std::to_string(area.page) + ",\"box\":" + BoxJson(area.Box());
    out += ",\"table\":" + (area.table != nullptr ? DetectedTableJson(DescribeTable(*area.table)) : "null");
    return out + "}";
}

std::string TableAreasJson(const std::vector<PageArea*>& areas)
{
    std::string out = "[";
    for (size_t i = 0; i < areas.size(); ++i) {
        out += i ? "," : "";
        out += TableAreaJson(*areas[i]);
    }
    return out + "]";
}

std::string AppendJsonMember(const std::string& objectJson, const std::string& key, const std::string& valueJson)
{
    // Searching from the back keeps a line end after the object in place: {"a":1} plus a line end,
    // given key b and value 2, becomes {"a":1,"b":2} plus that line end.
    const size_t close = objectJson.rfind('}');
    if (close == std::string::npos)
        return objectJson;
    const size_t open = objectJson.find('{');
    // If the first non-blank after the opening brace is the closing one, there is no earlier
    // member to separate with a comma.
    const bool empty = objectJson.find_first_not_of(" \t\r\n", open + 1) == close;
    return objectJson.substr(0, close) + (empty ? "" : ",") + JsonString(key) + ":" + valueJson +
           objectJson.substr(close);
}

std::optional<RectF> ParseAreaBox(const std::string& text)
{
    float values[4] = {};
    const char* begin = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        // The last number takes all remaining text, so a fifth value, as in "1,2,3,4,5", leaves
        // "4,5" and fails in ParseFloat.
        const char* stop = i < 3 ? std::find(begin, end, ',') : end;
        if (stop == end && i < 3)
            return std::nullopt;
        const std::optional<float> value = ParseFloat(begin, stop);
        if (!value)
            return std::nullopt;
        values[i] = *value;
        begin = stop + 1;
    }
    if (values[2] <= 0.0f || values[3] <= 0.0f)
        return std::nullopt;
    return RectF{values[0], values[1], values[2], values[3]};
}
