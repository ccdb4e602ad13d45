/*
 * Turns a settings file into a parsed tree or into a short phrase saying why not. The path is
 * examined with stat, opened, examined again through the descriptor, read up to a byte cap,
 * checked as UTF-8, scanned as plain text and only then given to the parser. The order matters,
 * because each stage relies on what the earlier ones have ruled out. A path with nothing at it
 * yields neither a tree nor an error. The properties variant adds one more check on the finished
 * tree.
 */
#include "modules/KX_core/settings/XmlTextCheck.h"

#include "modules/KX_core/ids/KXText.h"
#include "modules/KX_core/ids/KXXmlReferences.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx
{
juce::String checkXmlTextBeforeParsing (const juce::String& text, int maxElements)
{
    // With leading blanks gone, a declaration sits at index 0, where the search below, starting at
    // 1, does not see it.
    const auto content = text.trimStart();

    if (content.indexOf (1, "<?") >= 0)
        return "processing instructions after the XML declaration are not accepted";

    // This is a plain text search, so the words are refused inside a comment as well.
    if (content.contains ("<!DOCTYPE") || content.contains ("<!ENTITY"))
        return "document type declarations are not accepted";

    if (const auto* problem = kx::xml::findBadReference (content.toRawUTF8(), content.getNumBytesAsUTF8()))
        return problem;

    // '<' cannot appear inside an attribute value, so every "<name" starts an
    // element (or sits in a comment): their count bounds the nesting depth.
    int elements = 0;

    // Closing tags are not counted, as '/' is no name start: with maxElements 2, "<a><b/><c/></a>"
    // is refused at "<c". At the last character p[1] is the terminating zero.
    for (auto p = content.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && (juce::CharacterFunctions::isLetter (p[1]) || p[1] == '_' || p[1] == ':'))
            if (++elements > maxElements)
                return "more than " + juce::String (maxElements) + " elements";

    return {};
}

bool holdsAnElementAfterText (const juce::XmlElement& element)
{
    // Kept per parent: "<a>x<b/></a>" gives true, "<a><b/>x</a>" gives false.
    bool afterText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || holdsAnElementAfterText (*child))
            return true;
    }

    return false;
}

namespace
{
// JUCE's parser stops after the root element and ignores whatever follows it; a
// well-formed document holds nothing after the root but blanks and comments.
bool holdsOnlyTheRootElement (const juce::String& text)
{
    auto body = text.trimStart();

    // A declaration may not stand inside an element, so it is cut off before the text is wrapped.
    if (body.startsWith ("<?"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    // Inside a wrapper, whatever follows the root becomes a sibling of it: "<A/><B/>" gives two
    // child elements and "<A/>x" a text child, both of which are refused below.
    const auto wrapper = juce::XmlDocument ("<settings-document>" + body + "</settings-document>").getDocumentElement();

    if (wrapper == nullptr)
        return false;

    int elements = 0;

    for (auto* child : wrapper->getChildIterator())
    {
        if (! child->isTextElement())
            ++elements;
        else if (child->getText().trim().isNotEmpty())
            return false;
    }

    return elements == 1;
}

juce::String describeSize (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}
} // namespace

XmlFileReading readWholeXmlFile (const juce::File& file, juce::int64 maxBytes, int maxElements, const juce::String& rootTag)
{
    XmlFileReading reading;
    const auto path = file.getFullPathName();

    struct stat info {};
    // stat follows links, so a link to a file is treated as that file; lstat then tells a dangling
    // link from an empty path.
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        reading.exists = ::lstat (path.toRawUTF8(), &info) == 0; // a link that leads nowhere
        if (reading.exists)
            reading.error = "is a link to nothing";
        return reading;
    }

    reading.exists = true;

    if (S_ISDIR (info.st_mode))
    {
        reading.error = "is a folder, not a file";
        return reading;
    }

    // Opened without blocking: a pipe or a device is refused, never waited on.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        reading.error = "cannot be read (" + juce::String (std::strerror (errno)) + ")";
        return reading;
    }

    juce::MemoryBlock bytes;
    // The path may have been replaced since stat, so type and size are taken again from the
    // descriptor that is read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        reading.error = "is not a regular file";
    else if ((juce::int64) info.st_size > maxBytes)
        reading.error = "is too large (" + describeSize ((juce::int64) info.st_size) + "; at most " + describeSize (maxBytes) + " are read)";

    if (reading.error.isEmpty())
    {
        // Read up to one byte beyond the cap, in case the file grows meanwhile;
        // the buffer starts at the file's size and grows only if it does.
        const auto limit = (size_t) maxBytes + 1;
        // The spare byte lets a file of 100 bytes fit a buffer of 101, so the read that finds the
        // end needs no growth.
        bytes.setSize (std::min (limit, (size_t) info.st_size + 1));
        size_t total = 0;

        while (total < limit)
        {
            // Since total is below limit, the new size exceeds total; a read of zero bytes would
            // look like the end of the file.
            if (total == bytes.getSize())
                bytes.setSize (std::min (limit, 2 * bytes.getSize()));
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                reading.error = "cannot be read (" + juce::String (std::strerror (errno)) + ")";
                break;
            }
            if (n == 0)
                break;
            total += (size_t) n;
        }

        if (reading.error.isEmpty() && (juce::int64) total > maxBytes)
            reading.error = "is too large (more than " + describeSize (maxBytes) + ")";

        // Drops the unused tail, so that the checks below see only bytes that were read.
        bytes.setSize (total);
    }

    ::close (fd);

    if (reading.error.isNotEmpty())
        return reading;

    if (bytes.isEmpty())
    {
        reading.error = "is empty";
        return reading;
    }

    // Has to precede fromUTF8 and the text scans, which take well-formed UTF-8 for granted.
    if (! kx::text::isWellFormedUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
    {
        reading.error = "is no UTF-8 text";
        return reading;
    }

    // The cast to int holds for caps below 2 GiB; the properties cap is 4 MiB.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    reading.error = checkXmlTextBeforeParsing (text, maxElements);

    if (reading.error.isNotEmpty())
        return reading;

    // Kept as a named object because the parse error is asked of it afterwards.
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();

    if (root == nullptr)
        reading.error = "is no XML document (" + document.getLastParseError() + ")";
    // JUCE's parser accepts a document that stops inside the root's start tag;
    // such a file was cut short.
    else if (! text.trimEnd().endsWithChar ('>'))
        reading.error = "is cut short before the root element is complete";
    else if (! holdsOnlyTheRootElement (text))
        reading.error = "holds something after the root element";
    else if (rootTag.isNotEmpty() && ! root->hasTagName (rootTag))
        reading.error = "has the root element <" + root->getTagName() + "> instead of <" + rootTag + ">";
    else
        reading.root = std::move (root);

    return reading;
}

XmlFileReading readPropertiesFile (const juce::File& file)
{
    auto reading = readWholeXmlFile (file, maxPropertiesFileBytes, maxPropertiesFileElements, "PROPERTIES");

    if (reading.root != nullptr && holdsAnElementAfterText (*reading.root))
    {
        // The tree is dropped so that a caller who looks only at root does not use a refused
        // document.
        reading.root.reset();
        reading.error = "holds an element after text, which the properties reader cannot handle";
    }

    return reading;
}
} // namespace kx
