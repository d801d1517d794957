/*
 * Screens XML files with Expat before wxXmlDocument builds a tree from them. LoadXmlDocument reads
 * through ReadCheckedXmlFile, which refuses anything but a regular file within kXmlMaxBytes and
 * passes the bytes to XmlShapeProblem. Only text that parses completely, no deeper than max_depth,
 * reaches the toolkit, and it is loaded from that checked memory copy rather than by reopening the
 * path. The Expat handlers share one DepthCount through the parser's user data.
 */
#include "xml/xml_guard.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>
#include <wx/xml/xml.h>

namespace {

// Shared with the handlers through the user data; parser is kept so OnStart can stop parsing, and
// depth counts the elements open now.
struct DepthCount {
    XML_Parser parser;
    int depth = 0;
    int max_depth;
    bool too_deep = false;
};

void OnStart(void* data, const XML_Char*, const XML_Char**) {
    auto* count = static_cast<DepthCount*>(data);
    // With max_depth 256 the root is depth 1, so the 257th nested element stops the parse.
    if (++count->depth > count->max_depth) {
        count->too_deep = true;
        // XML_FALSE makes the stop final; XML_Parse then returns an error, which is reported as
        // depth because too_deep is checked first.
        XML_StopParser(count->parser, XML_FALSE);
    }
}

void OnEnd(void* data, const XML_Char*) {
    --static_cast<DepthCount*>(data)->depth;
}

// Expat itself reads only UTF-8, UTF-16, ISO-8859-1 and US-ASCII; the
// toolkit's document reads every single-byte encoding it can convert (a
// brand file saved in a Windows code page, say). The guard reads the same
// ones, byte by byte through the same conversion; a byte that converts to
// nothing is malformed there.
int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const wxCSConv conversion(wxString::FromUTF8(name));
    // An encoding name the conversion does not know makes Expat refuse the document.
    if (!conversion.IsOk()) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        wchar_t out[2] = {};
        // Each byte is converted alone; in Expat's map -1 marks an invalid byte, so one that does
        // not yield exactly one character is malformed where it appears.
        const std::size_t written = conversion.ToWChar(out, 2, &in, 1);
        info->map[byte] = written == 1 ? static_cast<int>(out[0]) : -1;
    }
    // Every entry is a character or -1, so Expat needs no conversion callback or data.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Lets unique_ptr free the parser on every return path.
struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Closes the descriptor on every return from ReadCheckedXmlFile.
struct FdClose {
    int fd;
    ~FdClose() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string XmlShapeProblem(std::string_view text, int max_depth) {
    // Size is checked before any parsing, which also keeps the int cast below in range.
    if (text.size() > kXmlMaxBytes) return "larger than " + std::to_string(kXmlMaxBytes) + " bytes";
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return "out of memory";
    DepthCount count{parser.get(), 0, max_depth};
    XML_SetUserData(parser.get(), &count);
    XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
    XML_SetUnknownEncodingHandler(parser.get(), &OnUnknownEncoding, nullptr);
    // The toolkit never loads external entities either; a document that
    // names one is read without it.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole text goes in one final call, so an unclosed element or a missing root is an error.
    const XML_Status status =
        XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (count.too_deep) return "nested deeper than " + std::to_string(max_depth) + " levels";
    if (status != XML_STATUS_OK) {
        return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser.get()));
    }
    return {};
}

bool ReadCheckedXmlFile(const wxString& path, std::string& bytes, std::string& problem) {
    // Cleared first, so bytes stays empty on every failure; only the final move fills it.
    bytes.clear();
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, and S_ISREG then refuses it;
    // fstat on the open descriptor checks the very file that is read.
    FdClose file{::open(path.utf8_string().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > kXmlMaxBytes) {
        problem = "larger than " + std::to_string(kXmlMaxBytes) + " bytes";
        return false;
    }
    // A file that grows under us is cut one byte past its size: malformed.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t done = 0;
    // Reads until the buffer is full or end of file; a file that shrank yields fewer bytes, and
    // resize drops the unused zeros.
    while (done < text.size()) {
        const ssize_t n = ::read(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    // On success this leaves problem empty.
    problem = XmlShapeProblem(text);
    if (!problem.empty()) return false;
    bytes = std::move(text);
    return true;
}

bool LoadXmlDocument(const wxString& path, wxXmlDocument& document, int flags,
                     std::string& problem) {
    std::string bytes;
    if (!ReadCheckedXmlFile(path, bytes, problem)) return false;
    // The checked bytes are loaded from memory, so the file is not read a second time.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    // Silences the toolkit's log messages, and so its error dialogs, until the function returns.
    wxLogNull quiet;
    // A load that succeeds but gives no root element is refused as well.
    if (!document.Load(stream, "UTF-8", flags) || document.GetRoot() == nullptr) {
        problem = "not a document the toolkit reads";
        return false;
    }
    return true;
}
