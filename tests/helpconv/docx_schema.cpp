/*
 * Checks a DOCX file by unzipping it into memory, working out each part's content type from
 * [Content_Types].xml, and validating the XML parts with libxml2 against compiled schemas.
 * Problems are appended to one vector that is handed down through the reading, parsing and
 * validating steps, so a check usually reports and carries on instead of stopping. Only a package
 * that cannot be fully read, or that has no [Content_Types].xml, ends the run early. The schemas
 * are compiled on first use and shared by later calls, and their compile errors open each result.
 * The gtest wrapper at the end turns the vector into a pass or a readable failure.
 */
#include "docx_schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <minizip/unzip.h>

#include <map>
#include <memory>
#include <mutex>

#include "testsupport.h"

namespace docxschema {

namespace {

constexpr const char* kSchemaDir = SOURCE_DIR "/tests/schemas/ooxml/";
// Keeps the narrowing casts of part sizes to int and unsigned lossless: 2^30 is 1073741824, below
// the int limit of 2147483647.
constexpr size_t kMaxPart = size_t(1) << 30;  // no test writes a part near this

// The schemas the parts are validated with.
enum class Schema { Wordprocessing, Relationships, CoreProperties, ContentTypes };

// What a content type calls for: its schema and the root element's namespace
// and local name.
struct Expected {
    Schema schema;
    // Both pointers refer to string literals, so an Expected can be copied freely and owns
    // nothing.
    const char* ns;
    const char* root;
};

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Ends with a dot so that a short suffix completes it: "styles+xml" gives
// "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml".
constexpr const char* kWordType = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// The lookup is by exact, case-sensitive content type. An XML type without an entry here is
// reported as a violation, so supporting a new kind of part starts with a row in this table.
const std::map<std::string, Expected>& ByContentType() {
    static const std::map<std::string, Expected> table = [] {
        std::map<std::string, Expected> t;
        const std::pair<const char*, const char*> word[] = {
            {"document.main+xml", "document"}, {"styles+xml", "styles"},       {"settings+xml", "settings"},
            {"fontTable+xml", "fonts"},        {"numbering+xml", "numbering"}, {"header+xml", "hdr"},
            {"footer+xml", "ftr"},             {"comments+xml", "comments"},   {"footnotes+xml", "footnotes"},
            {"endnotes+xml", "endnotes"},      {"webSettings+xml", "webSettings"}};
        for (const auto& [suffix, root] : word)
            t.emplace(std::string(kWordType) + suffix, Expected{Schema::Wordprocessing, kW, root});
        // DrawingML's theme element is compiled with WordprocessingML (wml.xsd imports dml-main.xsd).
        t.emplace("application/vnd.openxmlformats-officedocument.theme+xml",
                  Expected{Schema::Wordprocessing, "http://schemas.openxmlformats.org/drawingml/2006/main", "theme"});
        t.emplace("application/vnd.openxmlformats-package.relationships+xml",
                  Expected{Schema::Relationships, "http://schemas.openxmlformats.org/package/2006/relationships",
                           "Relationships"});
        t.emplace("application/vnd.openxmlformats-package.core-properties+xml",
                  Expected{Schema::CoreProperties,
                           "http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
                           "coreProperties"});
        return t;
    }();
    return table;
}

// libxml2's messages for one validation or compilation, warnings left out.
struct Collector {
    // Label put on each message: the part's name when parsing or validating, the schema's path
    // when compiling.
    std::string part;
    // Borrowed, not owned: the vector must outlive every libxml2 call that may report through this
    // collector. Null discards the messages.
    std::vector<Violation>* out = nullptr;
};

// The error argument of libxml2's handlers (const from libxml2 2.12 on).
template <typename F>
struct HandlerArgument;
// Matches the handler's function pointer type and picks out its second parameter. Collect then has
// exactly the signature libxml2 expects, which matters because function pointers whose parameters
// differ in const do not convert to each other.
template <typename E>
struct HandlerArgument<void (*)(void*, E)> {
    using type = E;
};

// Shared by schema compilation, parsing and validation; ctx must be the Collector registered along
// with it. Trailing newlines and spaces are cut off because the messages are later printed one to
// a line.
void Collect(void* ctx, HandlerArgument<xmlStructuredErrorFunc>::type e) {
    auto* c = static_cast<Collector*>(ctx);
    if (!c || !c->out || !e || e->level == XML_ERR_WARNING) return;
    std::string message = e->message ? e->message : "(no message)";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    c->out->push_back({c->part, e->line, message});
}

struct SchemaDeleter {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
using SchemaPtr = std::unique_ptr<xmlSchema, SchemaDeleter>;

// The compiled schemas, built once per process; errors compiling them are
// reported with every package validated.
struct Compiled {
    // A schema that failed to compile has no entry, which Validate takes as the sign to skip
    // schema validation.
    std::map<Schema, SchemaPtr> schemas;
    std::vector<Violation> errors;
};

// Nothing changes the result once call_once has finished, so callers may keep the reference and
// read it without a lock.
const Compiled& Schemas() {
    static Compiled compiled;
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        const std::pair<Schema, const char*> files[] = {{Schema::Wordprocessing, "wordprocessingml.xsd"},
                                                        {Schema::Relationships, "opc/opc-relationships.xsd"},
                                                        {Schema::CoreProperties, "coreproperties.xsd"},
                                                        {Schema::ContentTypes, "opc/opc-contentTypes.xsd"}};
        for (const auto& [which, file] : files) {
            const std::string path = std::string(kSchemaDir) + file;
            // Lives for one iteration only, while the global handler holds a pointer to it. That
            // handler therefore has to be reset before the iteration ends.
            Collector c{path, &compiled.errors};
            xmlSchemaParserCtxt* pc = xmlSchemaNewParserCtxt(path.c_str());
            if (!pc) {
                compiled.errors.push_back({path, 0, "cannot read the schema"});
                continue;
            }
            xmlSchemaSetParserStructuredErrors(pc, Collect, &c);
            // The imports left unresolved on purpose (tests/schemas/ooxml/README.md) raise I/O
            // warnings through the global handler: collected, and so dropped, as warnings.
            xmlSetStructuredErrorFunc(&c, Collect);
            SchemaPtr schema(xmlSchemaParse(pc));
            xmlSetStructuredErrorFunc(nullptr, nullptr);
            // The compiled schema is a separate object owned by SchemaPtr, so the parser context
            // can go as soon as parsing is done.
            xmlSchemaFreeParserCtxt(pc);
            if (!schema) {
                compiled.errors.push_back({path, 0, "the schema does not compile"});
                continue;
            }
            compiled.schemas.emplace(which, std::move(schema));
        }
    });
    return compiled;
}

struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// The part parsed without network access or entity substitution, its parse
// errors collected.
DocPtr Parse(const std::string& part, const std::string& bytes, std::vector<Violation>& out) {
    Collector c{part, &out};
    xmlParserCtxt* pc = xmlNewParserCtxt();
    if (!pc) {
        out.push_back({part, 0, "no parser"});
        return nullptr;
    }
    // The handler points at the local collector, so it is cleared again right after the read,
    // before this function can return.
    xmlSetStructuredErrorFunc(&c, Collect);
    DocPtr doc(xmlCtxtReadMemory(pc, bytes.data(), int(bytes.size()), part.c_str(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOWARNING));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(pc);
    // Without the recover option libxml2 returns no document for malformed input. This entry then
    // follows the detailed messages already collected, and guarantees at least one violation
    // whenever null is returned.
    if (!doc) out.push_back({part, 0, "not well-formed XML"});
    return doc;
}

// Appends to out and returns nothing. A null expected skips the root check, as for
// [Content_Types].xml, which is not looked up by content type. A part that does not parse gets
// only its parse errors.
void Validate(const std::string& part, const std::string& bytes, Schema which, const Expected* expected,
              std::vector<Violation>& out) {
    DocPtr doc = Parse(part, bytes, out);
    if (!doc) return;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (expected && root) {
        const std::string ns = root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
        const std::string name = reinterpret_cast<const char*>(root->name);
        // Needed besides the schema, because a schema accepts any of its global elements as root:
        // a styles part whose root is "document" could validate. A mismatch is reported and schema
        // validation still follows.
        if (ns != expected->ns || name != expected->root)
            out.push_back({part, int(root->line), "root element {" + ns + "}" + name + " where its content type calls for {" +
                                                      expected->ns + "}" + expected->root});
    }
    const Compiled& compiled = Schemas();
    const auto schema = compiled.schemas.find(which);
    if (schema == compiled.schemas.end()) return;  // the compilation error is reported once per package
    xmlSchemaValidCtxt* vc = xmlSchemaNewValidCtxt(schema->second.get());
    if (!vc) {
        out.push_back({part, 0, "no validation context"});
        return;
    }
    Collector c{part, &out};
    xmlSchemaSetValidStructuredErrors(vc, Collect, &c);
    // Remembers how many violations there were, so that a failing result for which the handler
    // collected nothing still yields one entry below. Otherwise an invalid part could pass
    // unnoticed.
    const size_t before = out.size();
    const int rc = xmlSchemaValidateDoc(vc, doc.get());
    xmlSchemaFreeValidCtxt(vc);
    if (rc > 0 && out.size() == before) out.push_back({part, 0, "not valid"});
    // A negative result is an internal or API error in libxml2, not a verdict on the document.
    if (rc < 0) out.push_back({part, 0, "libxml2 could not validate the part"});
}

// The package's entries by name, read with minizip.
bool ReadPackage(const std::string& path, std::map<std::string, std::string>& parts, std::vector<Violation>& out) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        out.push_back({path, 0, "not a ZIP package"});
        return false;
    }
    bool ok = true;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024];
        // The order matters: the size is checked before a buffer of that size is allocated, and
        // opening comes last, so no entry is left open when the loop breaks.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > kMaxPart || unzOpenCurrentFile(zip) != UNZ_OK) {
            out.push_back({path, 0, "an entry cannot be read"});
            ok = false;
            break;
        }
        std::string bytes(size_t(info.uncompressed_size), '\0');
        const int got = bytes.empty() ? 0 : unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size()));
        // minizip compares the CRC when a fully read entry is closed, so the close result is part
        // of the integrity check.
        const bool crc = unzCloseCurrentFile(zip) == UNZ_OK;
        if (got != int(bytes.size()) || !crc) {
            out.push_back({name, 0, "the entry is damaged"});
            ok = false;
            continue;
        }
        // If a name occurs twice, emplace keeps the first entry's bytes.
        parts.emplace(name, std::move(bytes));
    }
    unzClose(zip);
    return ok;
}

// A missing attribute and an empty one both give "". xmlGetProp returns a copy that the caller
// must free, hence the std::string made before xmlFree.
std::string Attribute(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

using support::Lower;

}  // namespace

std::vector<Violation> Violations(const std::string& path) {
    std::vector<Violation> out = Schemas().errors;
    std::map<std::string, std::string> parts;
    // Going on with an incomplete set of parts would add misleading errors, such as listed parts
    // that seem to be missing.
    if (!ReadPackage(path, parts, out)) return out;

    const auto types = parts.find("[Content_Types].xml");
    if (types == parts.end()) {
        out.push_back({path, 0, "no [Content_Types].xml"});
        return out;
    }
    Validate(types->first, types->second, Schema::ContentTypes, nullptr, out);

    // Content types: overrides by part name (case-insensitive, as names are),
    // defaults by extension.
    std::map<std::string, std::string> overrides, defaults;
    // Validate has already reported the parse errors of this same text, so the second parse
    // collects them here to avoid duplicates.
    std::vector<Violation> ignored;
    if (DocPtr doc = Parse(types->first, types->second, ignored)) {
        for (const xmlNode* n = xmlDocGetRootElement(doc.get()) ? xmlDocGetRootElement(doc.get())->children : nullptr;
             n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            const std::string name = reinterpret_cast<const char*>(n->name);
            // Keys are lowercased to match the lookups below; if a key is repeated, the last
            // element wins.
            if (name == "Override") overrides[Lower(Attribute(n, "PartName"))] = Attribute(n, "ContentType");
            if (name == "Default") defaults[Lower(Attribute(n, "Extension"))] = Attribute(n, "ContentType");
        }
    }
    for (const auto& [name, type] : overrides)
        if (!name.starts_with("/")) {
            out.push_back({"[Content_Types].xml", 0, "an override for \"" + name + "\", which is no part name"});
        } else if (!parts.contains(name.substr(1))) {
            bool found = false;
            // Override names are already lowercase, so "/word/Styles.xml" is held as
            // "/word/styles.xml". The exact lookup above misses an entry named "word/Styles.xml",
            // and this scan finds it by lowering each entry's name.
            for (const auto& p : parts) found = found || Lower(p.first) == name.substr(1);
            if (!found) out.push_back({"[Content_Types].xml", 0, "lists " + name + ", which the package lacks"});
        }

    for (const auto& [name, bytes] : parts) {
        // The content type list was validated above, and names ending in a slash are directory
        // entries without content.
        if (name == types->first || name.ends_with("/")) continue;
        std::string type;
        // An override beats the extension's default. For "word/_rels/document.xml.rels" the key is
        // "/word/_rels/document.xml.rels"; without an override, the text after the last dot,
        // "rels", selects the default.
        if (const auto o = overrides.find("/" + Lower(name)); o != overrides.end()) {
            type = o->second;
        } else if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
            const auto d = defaults.find(Lower(name.substr(dot + 1)));
            if (d != defaults.end()) type = d->second;
        }
        if (type.empty()) {
            out.push_back({name, 0, "no content type"});
            continue;
        }
        if (!type.ends_with("xml")) continue;  // pictures and other binary parts
        const auto expected = ByContentType().find(type);
        if (expected == ByContentType().end()) {
            out.push_back({name, 0, "no schema here for content type " + type});
            continue;
        }
        Validate(name, bytes, expected->second.schema, &expected->second, out);
    }
    return out;
}

testing::AssertionResult ValidateDocx(const std::string& path) {
    const std::vector<Violation> found = Violations(path);
    if (found.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << path << " breaks the Office Open XML schemas (" << found.size() << "):";
    // Prints at most 40 entries to keep the test log readable: with 45 found, 40 are listed and
    // the line after them says "... 5 more".
    for (size_t i = 0; i < found.size() && i < 40; ++i)
        failure << "\n  " << found[i].part << ":" << found[i].line << ": " << found[i].message;
    if (found.size() > 40) failure << "\n  ... " << found.size() - 40 << " more";
    return failure;
}

}  // namespace docxschema
