// A small reader for the update description. CXmlDocument loads a file of at
// most 1 MiB nesting at most kMaxDepth levels, with the XML parser's default
// options, which read no document type definition, define no entities and
// never open another file or address;
// CXmlNode finds, or makes in memory, a child element by its local name and
// reads or writes its text. Failures give an empty node, an empty text or
// false; nothing throws. A node keeps its document alive. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

class CXmlNode {
public:
    CXmlNode();
    ~CXmlNode();
    CXmlNode(const CXmlNode&);
    CXmlNode& operator=(const CXmlNode&);

    // True for a missing node.
    bool IsEmpty() const;
    std::wstring Name() const;

    // The first child element whose local name (after any prefix) is `name`;
    // when there is none and `create` is set, a new empty element appended
    // (in memory only); otherwise an empty node.
    CXmlNode GetChild(const std::wstring& name, bool create) const;

    // The element's text (all text inside it, without surrounding blanks).
    std::wstring GetText() const;
    // As GetText; an empty text is replaced by the default, written into the
    // element and returned.
    std::wstring GetText(const std::wstring& defaultText);

    bool ReadText(std::wstring& text) const;
    bool WriteText(const std::wstring& text);

private:
    friend class CXmlDocument;
    struct Handle;
    explicit CXmlNode(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

class CXmlDocument {
public:
    // The largest file Load reads.
    static constexpr int64_t kMaxFileBytes = 1 << 20;
    // The deepest nesting of nodes Load accepts.
    static constexpr int kMaxDepth = 64;

    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // True when the file is a readable regular file of at most 1 MiB that
    // parses as XML and nests no deeper than kMaxDepth.
    bool Load(const std::wstring& path);
    // The document element; empty before a successful load.
    CXmlNode GetRoot() const;

private:
    std::shared_ptr<pugi::xml_document> m_document;
    std::wstring m_path;
};
