/*
 * Checks XML text in one forward pass before JUCE's parser sees it. The anonymous Scanner holds a
 * cursor and an end pointer over the UTF-8 bytes, and isShallowPlainXml drives it. It skips text,
 * entities, comments, CDATA and processing instructions, and counts element depth on opening and
 * closing tags. It refuses any "<!" form other than a comment or CDATA. The pass stops with
 * success as soon as the root element closes, and parseBoundedXml parses only text that passes.
 */
#include "plugin/BoundedXml.h"

#include <cstring>

namespace qh
{

namespace
{
// The scan walks the UTF-8 bytes: every character the parser acts on is
// ASCII, and no ASCII byte occurs inside a multi-byte character.
class Scanner
{
public:
    Scanner (const char* begin, size_t size) : p (begin), end (begin + size) {}

    // Steps over one entity at '&' exactly as the parser reads it.
    bool skipEntity()
    {
        const char* q = p + 1;
        // Named entities are tried before the numeric ones, so "&amp;" leaves p just past its
        // semicolon.
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWith (q, name))
            {
                p = q + std::strlen (name);
                return true;
            }

        if (q == end || *q != '#')
            return false;
        ++q;
        const bool hex = q != end && (*q == 'x' || *q == 'X');
        if (hex)
            ++q;
        int digits = 0;
        while (q != end && (hex ? isHexDigit (*q) : isDigit (*q)))
        {
            ++q;
            ++digits;
        }
        // Digit counts are capped at 8 hex or 12 decimal. "&#x41;" passes with two digits, while
        // "&#;" or a run of digits with no ';' before the end fails and leaves p on the '&'.
        if (digits == 0 || digits > (hex ? 8 : 12) || q == end || *q != ';')
            return false;
        p = q + 1;
        return true;
    }

    bool skipPast (const char* terminator)
    {
        const auto length = std::strlen (terminator);
        // The loop stops once fewer bytes remain than the terminator holds, so an unterminated
        // comment or CDATA section fails instead of reading past end.
        for (; (size_t) (end - p) >= length; ++p)
            if (std::memcmp (p, terminator, length) == 0)
            {
                p += length;
                return true;
            }
        return false;
    }

    // At the character after '<' of an element: its name and attributes up
    // to '>' or "/>". selfClosed tells which.
    bool readTag (bool& selfClosed)
    {
        if (! skipName())
            return false;

        for (;;)
        {
            skipSpaces();
            if (p == end)
                return false;
            // For `<a b='1'/>` readTag starts at 'a', skips the name, then the attribute b='1',
            // and then sets selfClosed at "/>". A '/' that is not followed by '>' fails.
            if (*p == '/')
            {
                if (p + 1 == end || p[1] != '>')
                    return false;
                p += 2;
                selfClosed = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                selfClosed = false;
                return true;
            }
            // Every attribute must be a name, then '=', then a quoted value, so a bare name or an
            // unquoted value refuses the document.
            if (! skipName())
                return false;
            skipSpaces();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpaces();
            if (! skipQuotedValue())
                return false;
        }
    }

    bool atEnd() const { return p == end; }
    // This reads *p unchecked, so callers test atEnd() first.
    char current() const { return *p; }
    bool startsHere (const char* s) const { return startsWith (p, s); }
    void advance (size_t n) { p += n; }

private:
    const char* p;
    const char* const end;

    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isNameChar (char c)
    {
        return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* at, const char* s) const
    {
        const auto length = std::strlen (s);
        return (size_t) (end - at) >= length && std::memcmp (at, s, length) == 0;
    }

    void skipSpaces()
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    bool skipName()
    {
        if (p == end || ! isNameChar (*p))
            return false;
        while (p != end && isNameChar (*p))
            ++p;
        return true;
    }

    bool skipQuotedValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p != end && *p != quote)
        {
            // A raw '<' inside an attribute value is refused, and each '&' must form a whole
            // entity.
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                if (! skipEntity())
                    return false;
                continue;
            }
            ++p;
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }
};
} // namespace

bool isShallowPlainXml (const juce::String& text, int maxDepth)
{
    Scanner scan (text.toRawUTF8(), text.getNumBytesAsUTF8());
    int depth = 0;

    while (! scan.atEnd())
    {
        // Entities in text are checked as well, so a stray '&' anywhere in the document refuses
        // it.
        if (scan.current() == '&')
        {
            if (! scan.skipEntity())
                return false;
            continue;
        }
        if (scan.current() != '<')
        {
            scan.advance (1);
            continue;
        }

        if (scan.startsHere ("<!--"))
        {
            scan.advance (4);
            if (! scan.skipPast ("-->"))
                return false;
        }
        else if (scan.startsHere ("<![CDATA["))
        {
            scan.advance (9);
            if (! scan.skipPast ("]]>"))
                return false;
        }
        else if (scan.startsHere ("<!"))
        {
            return false; // a DTD: entities that expand into elements, external files
        }
        else if (scan.startsHere ("<?"))
        {
            scan.advance (2);
            if (! scan.skipPast ("?>"))
                return false;
        }
        else if (scan.startsHere ("</"))
        {
            // A closing tag with no element open is refused. The closing tag's name is never
            // compared with the opening one; only the depth count matters.
            if (depth == 0)
                return false;
            scan.advance (2);
            if (! scan.skipPast (">"))
                return false;
            if (--depth == 0)
                return true; // the parser reads nothing after the root
        }
        else
        {
            scan.advance (1);
            // Depth counts the element being opened. With maxDepth 2, `<a><b><c/>` is refused at
            // c, where depth reaches 3.
            if (++depth > maxDepth)
                return false;
            bool selfClosed = false;
            if (! scan.readTag (selfClosed))
                return false;
            // A self-closing root such as `<root/>` rises to depth 1 and falls straight back to 0,
            // which ends the check with success.
            if (selfClosed && --depth == 0)
                return true;
        }
    }

    // Empty text, or text with no element, also ends here.
    return false; // no root, or one that never closes
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth)
{
    if (! isShallowPlainXml (text, maxDepth))
        return nullptr;
    return juce::parseXML (text);
}

} // namespace qh
