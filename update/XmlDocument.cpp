#include "update/XmlDocument.h"

#include "model/Encoding.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

struct CXmlNode::Handle {
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node node;
};

namespace {

std::string_view LocalName(const char* name)
{
    const std::string_view full(name);
    const auto colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The next node after `node` in document order within `top`'s subtree,
// skipping `node`'s children unless `descend`: a walk that needs no stack,
// however deep the elements nest.
pugi::xml_node NextInSubtree(const pugi::xml_node& top, const pugi::xml_node& node, bool descend)
{
    if (descend && node.first_child())
        return node.first_child();
    for (pugi::xml_node at = node; at && at != top; at = at.parent()) {
        if (at.next_sibling())
            return at.next_sibling();
    }
    return {};
}

void CollectText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node at = node.first_child(); at; at = NextInSubtree(node, at, at.type() == pugi::node_element)) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata)
            out += at.value();
    }
}

// True when no element lies deeper than `limit` levels below the document.
bool NestsWithin(const pugi::xml_document& document, int limit)
{
    int depth = 0;
    pugi::xml_node at = document.first_child();
    while (at) {
        if (at.first_child()) {
            if (++depth > limit)
                return false;
            at = at.first_child();
            continue;
        }
        while (at && !at.next_sibling()) {
            at = at.parent();
            --depth;
        }
        if (at)
            at = at.next_sibling();
    }
    return true;
}

std::string TrimXmlSpace(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

CXmlNode::CXmlNode() = default;
CXmlNode::~CXmlNode() = default;
CXmlNode::CXmlNode(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

CXmlNode::CXmlNode(const CXmlNode& other)
    : m_handle(other.m_handle ? std::make_unique<Handle>(*other.m_handle) : nullptr)
{
}

CXmlNode& CXmlNode::operator=(const CXmlNode& other)
{
    if (this != &other)
        m_handle = other.m_handle ? std::make_unique<Handle>(*other.m_handle) : nullptr;
    return *this;
}

bool CXmlNode::IsEmpty() const
{
    return !m_handle || !m_handle->node;
}

std::wstring CXmlNode::Name() const
{
    return IsEmpty() ? std::wstring() : Utf8ToWString(m_handle->node.name());
}

CXmlNode CXmlNode::GetChild(const std::wstring& name, bool create) const
{
    if (IsEmpty() || name.empty())
        return {};
    const std::string wanted = WStringToUtf8(name);
    for (const pugi::xml_node& child : m_handle->node.children()) {
        if (child.type() == pugi::node_element && LocalName(child.name()) == wanted)
            return CXmlNode(std::make_unique<Handle>(Handle{m_handle->document, child}));
    }
    if (!create)
        return {};
    pugi::xml_node made = m_handle->node.append_child(wanted.c_str());
    if (!made)
        return {};
    return CXmlNode(std::make_unique<Handle>(Handle{m_handle->document, made}));
}

bool CXmlNode::ReadText(std::wstring& text) const
{
    if (IsEmpty())
        return false;
    std::string collected;
    CollectText(m_handle->node, collected);
    text = Utf8ToWString(TrimXmlSpace(collected));
    if (collected.empty())
        text.clear();
    return true;
}

bool CXmlNode::WriteText(const std::wstring& text)
{
    if (IsEmpty() || m_handle->node.type() != pugi::node_element)
        return false;
    while (pugi::xml_node child = m_handle->node.first_child())
        m_handle->node.remove_child(child);
    return m_handle->node.append_child(pugi::node_pcdata).set_value(WStringToUtf8(text).c_str());
}

std::wstring CXmlNode::GetText() const
{
    std::wstring text;
    ReadText(text);
    return text;
}

std::wstring CXmlNode::GetText(const std::wstring& defaultText)
{
    std::wstring text = GetText();
    if (text.empty() && !defaultText.empty() && WriteText(defaultText))
        return defaultText;
    return text;
}

CXmlDocument::CXmlDocument() = default;
CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::Load(const std::wstring& path)
{
    m_document.reset();
    m_path.clear();
    const std::filesystem::path file(WideToPathBytes(path));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // Read one byte past the limit, so that a file that grew since it was
    // looked at is still refused.
    std::vector<char> bytes(static_cast<size_t>(kMaxFileBytes) + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto count = static_cast<size_t>(in.gcount());
    if (count > static_cast<size_t>(kMaxFileBytes))
        return false;
    auto document = std::make_shared<pugi::xml_document>();
    // The default options: no DOCTYPE node, no entity of the document's own,
    // nothing outside the buffer is ever read.
    const pugi::xml_parse_result result = document->load_buffer(bytes.data(), count, pugi::parse_default);
    if (!result || !document->document_element())
        return false;
    // The parser itself keeps no stack, but the library removes a subtree
    // (when a text is written) by recursing once per level: a description
    // nested thousands deep would overflow the stack. A real one nests a few.
    if (!NestsWithin(*document, kMaxDepth))
        return false;
    m_document = std::move(document);
    m_path = path;
    return true;
}

CXmlNode CXmlDocument::GetRoot() const
{
    if (!m_document)
        return {};
    pugi::xml_node root = m_document->document_element();
    if (!root)
        return {};
    return CXmlNode(std::make_unique<CXmlNode::Handle>(CXmlNode::Handle{m_document, root}));
}
