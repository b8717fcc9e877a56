/*
 * Runs XML command documents against a set of open drawings and answers in XML. Execute first
 * turns the whole document into Action values through ParseActions and its Parse helpers, and only
 * then hands them to Run in order, which picks the Run method for each. Those methods share docs_,
 * the index current_, settings_ and notice_, and reach files, dialogs and the view through
 * platform_. Refusals travel as a false return with status and message already set in the Outcome,
 * and the first one ends the document. current_ is an index into docs_ and has a meaning only
 * while docs_ is not empty, so code that reads it checks that first or calls EnsureDoc.
 */
#include "Editor.h"
#include "Notice.h"

#include <new>

#include "Dxf.h"
#include "Pdf.h"
#include "Xml.h"

namespace cadctl {

namespace {

// Opens the root element that kAnswerTail closes, so an answer built from one has to end with the
// other.
const char kAnswerHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">";
const char kAnswerTail[] = "</cadsofttools>";

// The status goes in as it is because callers pass a fixed word from StatusName; the message can
// quote file names and user text, so it is escaped. An empty message leaves the attribute out,
// giving for example a result element with only status="ok".
std::string ResultAnswer(const char* status, const std::string& message) {
    std::string s = kAnswerHead;
    s += "<result status=\"";
    s += status;
    s += "\"";
    if (!message.empty()) s += " message=\"" + XmlEscape(message) + "\"";
    s += "/>";
    s += kAnswerTail;
    return s;
}

// Splits at spaces and tabs only, and runs of them make no empty words: "hiding  texts on" gives
// three words, and a blank text gives an empty list.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Accepts both slash kinds as separators. A path without one is returned whole, and one that ends
// in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds the quotes for messages and escapes nothing; ResultAnswer escapes the finished message
// once.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Reads two or three numbers separated by commas and leaves p untouched on failure. "1,2" gives
// (1, 2, 0), while "5" fails for having one number and "1,2,3,4" for having four.
bool ParsePoint(const std::string& text, Point3& p) {
    double v[3] = {0, 0, 0};
    size_t n = 0, start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The n == 3 test must come first: at a fourth part it stops the loop before v[3], which
        // is past the end of the array, is used.
        if (n == 3 || !ParseNumber(part, v[n])) return false;
        ++n;
        if (comma == std::string::npos) break;
        // When the text ends in a comma, start equals its length, which substr still accepts and
        // turns into an empty part.
        start = comma + 1;
    }
    if (n < 2) return false;
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
    return true;
}

}  // namespace

// These words are the status attribute of the answers, so callers see them and changing one
// changes the command language.
const char* StatusName(Status s) {
    switch (s) {
        case Status::kOk:
            return "ok";
        case Status::kNoop:
            return "nothing";
        case Status::kMalformed:
            return "malformed";
        case Status::kUnknown:
            return "unknown";
        case Status::kInvalid:
            return "invalid";
        case Status::kBadFile:
            return "badfile";
        case Status::kIoError:
            return "ioerror";
        case Status::kFailed:
            return "failed";
    }
    // Reached only by a value outside the enumeration, which then reads as a failure.
    return "failed";
}
// One open drawing with its undo history. Whether it has unsaved changes is asked of the history,
// so edits have to go through it to be noticed.
struct Editor::Doc {
    Drawing drawing;
    edit::History history;  // every change, undone and redone whole

    bool Modified() const { return history.Modified(); }
};

// One parsed command, complete enough to run without the XML it came from. Which fields count
// depends on kind, and a new kind needs both a parser branch that sets it and a case in
// Editor::Run.
struct Editor::Action {
    enum Kind {
        kNew,
        kOpen,
        kLoad,
        kSave,
        kSaveAs,
        kPrint,
        kUndo,
        kRedo,
        kList,
        kSettingsQuery,
        kExport,
        kBlackBackground,
        kFit,
        kLanguage,
        kHideMeasurements,
        kHideTexts,
        kLineweight,
        kRibbon,
        kAdd,
        kSetCurrent
    };
    Kind kind = kNew;
    std::string text;              // the command as written, for messages
    // Stays empty for kOpen, where RunLoad asks the user for the path.
    std::string path;              // load, export
    bool pdf = true;               // export format
    bool flag = false;             // on/off settings
    std::string word;              // language
    std::vector<Entity> entities;  // add
    bool byIndex = false;          // setcurrentdrawing: by `index`, else by `word` (a name)
    size_t index = 0;
};

Editor::Editor(Platform& platform) : platform_(platform) { platform_.LoadSettings(settings_); }
// Defined here rather than in the header because Doc is a complete type only from this file's
// definition on, and destroying the open documents needs that.
Editor::~Editor() = default;

// Null when no drawing is open. The pointer is into the Doc, so it must not be used after that
// drawing is closed.
const Drawing* Editor::Current() const { return docs_.empty() ? nullptr : &docs_[current_]->drawing; }

bool Editor::CurrentModified() const { return !docs_.empty() && docs_[current_]->Modified(); }

// Appends an empty drawing and makes it current. The number grows with each new drawing and is not
// given back on closing, so after Drawing1 and Drawing2 the next is Drawing3 even if Drawing1 is
// gone.
Editor::Doc& Editor::NewDoc() {
    auto doc = std::make_unique<Doc>();
    doc->drawing.name = "Drawing" + std::to_string(nextNumber_++);
    docs_.push_back(std::move(doc));
    current_ = docs_.size() - 1;
    // The list holds pointers, so this reference stays good when later drawings make the list
    // grow.
    return *docs_.back();
}

// Lets saving, exporting, printing and adding work with nothing open by starting an empty drawing.
// Undo, redo and ApplyEdit do not use it and report that no drawing is open.
Editor::Doc& Editor::EnsureDoc() {
    if (docs_.empty()) return NewDoc();
    return *docs_[current_];
}

// Lists the drawings in docs_ order, so the position of an entry, counted from 0, is the index
// that setcurrentdrawing takes. A drawing never saved has an empty file attribute.
std::string Editor::DrawingsListXml() const {
    std::string s = kAnswerHead;
    s += "<drawings>";
    for (size_t i = 0; i < docs_.size(); ++i) {
        s += "<Drawing file=\"" + XmlEscape(docs_[i]->drawing.path) + "\" current=\"" +
             (i == current_ ? "true" : "false") + "\"";
        // Written only when true; readers take a missing attribute as unmodified.
        if (docs_[i]->Modified()) s += " modified=\"true\"";
        s += " name=\"" + XmlEscape(docs_[i]->drawing.name) + "\"/>";
    }
    s += "</drawings>";
    s += kAnswerTail;
    return s;
}

namespace {

// Gives back false so that a parser or Run method can record the reason and leave in a single
// return statement.
bool Refuse(Outcome& out, Status st, std::string msg) {
    out.status = st;
    out.message = std::move(msg);
    return false;
}

}  // namespace

// On refusal the list may already hold the actions before the faulty element, so the caller must
// not run it. A root without children is valid and gives no actions.
bool Editor::ParseActions(std::string_view text, std::vector<Action>& actions, Outcome& out) {
    XmlElement root;
    XmlError err;
    if (text.empty())
        return Refuse(out, Status::kMalformed,
                      "Refused an empty command text: a command document is required");
    if (!ParseXml(text, root, err))
        return Refuse(out, Status::kMalformed,
                      "Refused a malformed command text: " + err.message + " (at byte " +
                          std::to_string(err.offset) + ")");
    if (root.name != "cadsofttools")
        return Refuse(
            out, Status::kMalformed,
            "Refused the command text: its root element is <" + root.name + ">, not <cadsofttools>");
    // A missing version attribute is accepted; one that is present has to be exactly "2".
    if (const std::string* v = root.Attribute("version"); v && *v != "2")
        return Refuse(
            out, Status::kMalformed,
            "Refused the command text: command language version " + Quote(*v) + " is not supported (only 2)");
    for (const XmlElement& el : root.children) {
        Action a;
        bool ok;
        // Element names are compared with their case, which keeps two meanings apart: <save> is an
        // export with parameters, while <Save/> falls through to the last branch and becomes the
        // Save command.
        if (el.name == "command") {
            const std::string* t = el.Attribute("text");
            if (!t) return Refuse(out, Status::kInvalid, "Refused <command>: it has no \"text\" attribute");
            ok = ParseCommand(*t, a, out);
        } else if (el.name == "load") {
            ok = ParseLoad(el, a, out);
        } else if (el.name == "save") {
            ok = ParseExport(el, a, out);
        } else if (el.name == "add") {
            ok = ParseAdd(el, a, out);
        } else if (el.name == "getdrawingslist") {
            a.kind = Action::kList;
            a.text = "getdrawingslist";
            ok = true;
        } else if (el.name == "setcurrentdrawing") {
            ok = ParseSetCurrent(el, a, out);
        } else if (el.name == "getsettings") {
            a.kind = Action::kSettingsQuery;
            a.text = "getsettings";
            ok = true;
        } else {
            // A command written as an element of its own, e.g. <FitToSize/>.
            ok = ParseCommand(el.name, a, out);
        }
        if (!ok) return false;
        actions.push_back(std::move(a));
    }
    return true;
}

// Only takes the name over. The path is made full and the file opened when RunLoad gets the
// action.
bool Editor::ParseLoad(const XmlElement& el, Action& a, Outcome& out) {
    const std::string* f = el.AttributeNoCase("file");
    if (!f || f->empty())
        return Refuse(out, Status::kInvalid, "Refused <load>: no file named in its \"file\" attribute");
    a.kind = Action::kLoad;
    a.text = "load";
    a.path = *f;
    return true;
}

bool Editor::ParseExport(const XmlElement& el, Action& a, Outcome& out) {
    const XmlElement* params = nullptr;
    // There is no early exit, so with several ExportParams children the last one counts.
    for (const XmlElement& c : el.children)
        if (EqualsNoCase(c.name, "ExportParams")) params = &c;
    if (!params) return Refuse(out, Status::kInvalid, "Refused <save>: it holds no <ExportParams>");
    const std::string* f = params->AttributeNoCase("FileName");
    const std::string* fmt = params->AttributeNoCase("Format");
    if (!f || f->empty())
        return Refuse(out, Status::kInvalid, "Refused the export: no file name given in \"FileName\"");
    // The format comes from the attribute alone and not from the file name: FileName="plan.dxf"
    // without a Format writes a PDF under that name.
    std::string format = fmt ? *fmt : ".pdf";
    if (EqualsNoCase(format, ".pdf") || EqualsNoCase(format, "pdf")) {
        a.pdf = true;
    } else if (EqualsNoCase(format, ".dxf") || EqualsNoCase(format, "dxf")) {
        a.pdf = false;
    } else {
        return Refuse(out, Status::kInvalid,
                      "Refused the export: format " + Quote(format) + " is not supported (.pdf, .dxf)");
    }
    a.kind = Action::kExport;
    a.text = "export";
    a.path = *f;
    return true;
}

// Collects the entities in document order. One bad or unknown child refuses the whole command, so
// an add is never applied in part; one without children passes and RunAdd then does nothing.
bool Editor::ParseAdd(const XmlElement& el, Action& a, Outcome& out) {
    a.kind = Action::kAdd;
    a.text = "add";
    for (const XmlElement& c : el.children) {
        if (EqualsNoCase(c.name, "cstLine")) {
            const std::string* p0 = c.AttributeNoCase("point");
            const std::string* p1 = c.AttributeNoCase("point1");
            Point3 a0, a1;
            if (!p0 || !p1)
                return Refuse(out, Status::kInvalid,
                              "Refused <add>: a cstLine needs \"point\" and \"Point1\"");
            if (!ParsePoint(*p0, a0) || !ParsePoint(*p1, a1))
                return Refuse(out, Status::kInvalid,
                              "Refused <add>: a cstLine point is not \"x,y\" or \"x,y,z\"");
            a.entities.push_back(Entity::MakeLine(a0, a1));
        } else if (EqualsNoCase(c.name, "cstText")) {
            const std::string* t = c.AttributeNoCase("Text");
            const std::string* p = c.AttributeNoCase("Point");
            const std::string* h = c.AttributeNoCase("Height");
            const std::string* r = c.AttributeNoCase("Rotation");
            // Angle is only a second name for the rotation; when both are given, Rotation wins.
            if (!r) r = c.AttributeNoCase("Angle");
            if (!t) return Refuse(out, Status::kInvalid, "Refused <add>: a cstText needs a \"Text\"");
            Point3 at;
            double height = 1, rotation = 0;
            if (p && !ParsePoint(*p, at))
                return Refuse(
                    out, Status::kInvalid,
                    "Refused <add>: the cstText point " + Quote(*p) + " is not \"x,y\" or \"x,y,z\"");
            // Written as !(height > 0) so that zero and negative heights fail. Without a Height
            // attribute the initial 1 stays, as the rotation stays 0.
            if (h && (!ParseNumber(*h, height) || !(height > 0)))
                return Refuse(out, Status::kInvalid,
                              "Refused <add>: the cstText height " + Quote(*h) + " is not a positive number");
            if (r && !ParseNumber(*r, rotation))
                return Refuse(out, Status::kInvalid,
                              "Refused <add>: the cstText rotation " + Quote(*r) + " is not a number");
            a.entities.push_back(Entity::MakeText(at, height, *t, rotation));
        } else {
            return Refuse(out, Status::kUnknown,
                          "Refused <add>: the entity <" + c.name + "> is not known (cstLine, cstText)");
        }
    }
    return true;
}

// Checks the form only. Whether the drawing exists is decided in RunSetCurrent, because earlier
// commands of the same document may still open drawings.
bool Editor::ParseSetCurrent(const XmlElement& el, Action& a, Outcome& out) {
    a.kind = Action::kSetCurrent;
    a.text = "setcurrentdrawing";
    const std::string* index = el.AttributeNoCase("index");
    const std::string* name = el.AttributeNoCase("name");
    // Equal when both attributes are present or both are missing, and both cases are refused.
    if ((index != nullptr) == (name != nullptr))
        return Refuse(out, Status::kInvalid,
                      "Refused <setcurrentdrawing>: it needs either an \"index\" or a \"name\" attribute");
    if (name) {
        if (name->empty())
            return Refuse(out, Status::kInvalid, "Refused <setcurrentdrawing>: the name is empty");
        a.word = *name;
        return true;
    }
    // Decimal digits only: no sign, no blanks, no exponent.
    size_t value = 0;
    // Nine digits at most keep the sum below from overflowing: the largest, 999999999, fits even a
    // 32-bit size_t.
    if (index->empty() || index->size() > 9)
        return Refuse(
            out, Status::kInvalid,
            "Refused <setcurrentdrawing>: the index " + Quote(*index) + " is not a drawing's number");
    for (char c : *index) {
        if (c < '0' || c > '9')
            return Refuse(
                out, Status::kInvalid,
                "Refused <setcurrentdrawing>: the index " + Quote(*index) + " is not a drawing's number");
        // For "12" the value goes from 0 to 1 to 12; leading zeros do no harm, so "012" is 12 too.
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    a.byIndex = true;
    a.index = value;
    return true;
}

// The first word chooses the command, ignoring case, and each command checks its own number of
// words, so surplus arguments are refused and not ignored.
bool Editor::ParseCommand(const std::string& text, Action& a, Outcome& out) {
    a.text = text;
    const std::vector<std::string> words = Words(text);
    if (words.empty()) return Refuse(out, Status::kInvalid, "Refused <command>: its text is empty");
    const std::string& w = words[0];
    // Sets the kind only when the name matches, so in the || chain below the first match stops the
    // search with the right kind stored.
    auto simple = [&](const char* name, Action::Kind kind) {
        if (!EqualsNoCase(w, name)) return false;
        a.kind = kind;
        return true;
    };
    // The switch word has to be the last one: index 1 wants exactly two words ("Ribbon on"), index
    // 2 exactly three ("hiding texts on").
    auto onOff = [&](size_t index, bool& flag) {
        if (words.size() != index + 1) return false;
        if (EqualsNoCase(words[index], "on"))
            flag = true;
        else if (EqualsNoCase(words[index], "off"))
            flag = false;
        else
            return false;
        return true;
    };
    auto expectOnOff = [&](size_t index) {
        if (onOff(index, a.flag)) return true;
        return Refuse(out, Status::kInvalid, "Refused " + Quote(a.text) + ": expected \"on\" or \"off\"");
    };
    if (simple("New", Action::kNew) || simple("Open", Action::kOpen) || simple("Save", Action::kSave) ||
        simple("SaveAs", Action::kSaveAs) || simple("Print", Action::kPrint) ||
        simple("Undo", Action::kUndo) || simple("Redo", Action::kRedo) ||
        simple("FittoWindow", Action::kFit) || simple("FitToSize", Action::kFit) ||
        simple("ZoomExtents", Action::kFit)) {
        if (words.size() != 1)
            return Refuse(out, Status::kInvalid,
                          "Refused " + Quote(a.text) + ": " + w + " takes no arguments");
        return true;
    }
    if (EqualsNoCase(w, "BlackBackground")) {
        a.kind = Action::kBlackBackground;
        return expectOnOff(1);
    }
    if (EqualsNoCase(w, "lineweight")) {
        a.kind = Action::kLineweight;
        return expectOnOff(1);
    }
    if (EqualsNoCase(w, "Ribbon")) {
        a.kind = Action::kRibbon;
        return expectOnOff(1);
    }
    if (EqualsNoCase(w, "hiding")) {
        if (words.size() >= 2 && EqualsNoCase(words[1], "measurements"))
            a.kind = Action::kHideMeasurements;
        else if (words.size() >= 2 && EqualsNoCase(words[1], "texts"))
            a.kind = Action::kHideTexts;
        else
            return Refuse(out, Status::kUnknown,
                          "Refused " + Quote(a.text) + ": only measurements and texts can be hidden");
        return expectOnOff(2);
    }
    if (EqualsNoCase(w, "SetLanguage")) {
        a.kind = Action::kLanguage;
        if (words.size() != 2)
            return Refuse(out, Status::kInvalid, "Refused " + Quote(a.text) + ": expected one language name");
        // Taken as written; the name is not compared with a list of languages here.
        a.word = words[1];
        return true;
    }
    return Refuse(out, Status::kUnknown, "Refused " + Quote(a.text) + ": unknown command " + Quote(w));
}

// The bytes are complete before the file is touched, and path, name and saved mark change only
// after the write succeeded. A failed save thus leaves the drawing under its old name and still
// modified.
bool Editor::SaveTo(Doc& doc, const std::string& path, Outcome& out) {
    const std::string full = platform_.FullPath(path);
    std::string error, bytes;
    if (!WriteDxf(doc.drawing, bytes, error)) {
        out.status = Status::kIoError;
        out.message = "Refused to save the drawing to " + Quote(full) + ": " + error;
        return false;
    }
    if (!platform_.WriteFileReplacing(full, bytes, error)) {
        out.status = Status::kIoError;
        out.message = "Refused to save the drawing: cannot write " + Quote(full) + ": " + error;
        return false;
    }
    doc.drawing.path = full;
    doc.drawing.name = BaseName(full);
    doc.history.MarkSaved();
    return true;
}

namespace {

// Records a success that did nothing (S_FALSE), unless an earlier command of the
// document already said so.
bool Noop(Outcome& out, std::string msg) {
    if (out.status == Status::kOk) {
        out.status = Status::kNoop;
        out.message = std::move(msg);
    }
    // True, because doing nothing is no failure: the commands after it still run.
    return true;
}

}  // namespace

bool Editor::Run(const Action& a, Outcome& out) {
    // A notice about the last save or export lasts until the next command that is not a query. It
    // is cleared before the switch, so that a save or export can set a new one.
    if (a.kind != Action::kList && a.kind != Action::kSettingsQuery && !notice_.empty()) {
        notice_.clear();
        platform_.NoticeChanged();
    }
    switch (a.kind) {
        case Action::kNew:
            return RunNew(out);
        case Action::kOpen:
        case Action::kLoad:
            return RunLoad(a, out);
        case Action::kSave:
        case Action::kSaveAs:
            return RunSave(a, out);
        case Action::kExport:
            return RunExport(a, out);
        case Action::kPrint:
            return RunPrint(out);
        case Action::kUndo:
        case Action::kRedo:
            return RunUndoRedo(a, out);
        case Action::kAdd:
            return RunAdd(a, out);
        case Action::kSetCurrent:
            return RunSetCurrent(a, out);
        case Action::kList:
            return RunList(out);
        case Action::kSettingsQuery:
            return RunSettingsQuery(out);
        case Action::kBlackBackground:
        case Action::kHideMeasurements:
        case Action::kHideTexts:
        case Action::kLineweight:
        case Action::kRibbon:
        case Action::kLanguage:
        case Action::kFit:
            return RunSetting(a, out);
    }
    // No case falls out of the switch, so this is reached only by a kind that has no case there.
    return Refuse(out, Status::kUnknown, "Refused an unknown action");
}

// Removes the drawing without looking at Modified(), so a caller that wants to keep unsaved edits
// has to ask before. An index out of range changes nothing and returns false.
bool Editor::CloseDrawing(size_t index) {
    if (index >= docs_.size()) return false;
    docs_.erase(docs_.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps current_ on the same drawing where possible. With three open and 2 current, closing 0
    // makes it 1; closing 2 itself leaves two, so it moves back to 1; closing a current 1 keeps 1,
    // now the drawing that followed.
    if (docs_.empty())
        current_ = 0;
    else if (current_ > index)
        --current_;
    else if (current_ >= docs_.size())
        current_ = docs_.size() - 1;
    platform_.FitRequested();
    return true;
}

bool Editor::RunNew(Outcome&) {
    NewDoc();
    platform_.Changed();
    return true;
}

// Serves Open and load, which differ only in where the path comes from. The file is read into a
// local drawing, so docs_ and current_ stay as they are until reading has succeeded.
bool Editor::RunLoad(const Action& a, Outcome& out) {
    std::string error;
    std::string path = a.path;
    if (a.kind == Action::kOpen) {
        DialogResult r = platform_.AskOpenPath(settings_, path, error);
        if (r == DialogResult::kCancelled) return Noop(out, "Open: the dialog was cancelled");
        if (r == DialogResult::kFailed)
            return Refuse(out, Status::kFailed, "Refused \"Open\": the open dialog failed: " + error);
    }
    const std::string full = platform_.FullPath(path);
    Drawing d;
    try {
        std::string bytes;
        if (!platform_.ReadFile(full, bytes, error))
            return Refuse(out, Status::kIoError, "Refused to load " + Quote(full) + ": " + error);
        DxfReadOptions options;
        // A false from the platform cancels the read, which then ends as kBadFile below with
        // kCancelled as the kind in out.fileError.
        options.progress = [this](size_t done, size_t total) { return platform_.LoadProgress(done, total); };
        if (!ReadDxfTakingBytes(std::move(bytes), d, out.fileError, options))
            return Refuse(
                out, Status::kBadFile,
                "Refused to load " + Quote(full) + ": not a valid DXF drawing: " + out.fileError.message);
    } catch (const std::bad_alloc&) {
        // The file's bytes or its model beside the drawings already open: what was read
        // is let go, the open drawings stay as they were.
        d = Drawing();
        // Clears whatever the interrupted read had filled in, such as a line or section, before
        // the new reason is set.
        out.fileError = DxfError();
        out.fileError.kind = DxfError::Kind::kTooLarge;
        out.fileError.message = "the drawing is too large for the memory the control has left";
        return Refuse(out, Status::kBadFile, "Refused to load " + Quote(full) + ": " + out.fileError.message);
    }
    for (size_t i = 0; i < docs_.size(); ++i) {
        // Compares full paths as exact text. Since this comes after reading, a file that cannot be
        // read is refused even when its drawing is open; otherwise the copy just read is dropped.
        if (docs_[i]->drawing.path == full) {  // already open: it becomes current, unsaved edits kept
            current_ = i;
            platform_.Changed();
            return true;
        }
    }
    d.path = full;
    d.name = BaseName(full);
    auto doc = std::make_unique<Doc>();
    doc->drawing = std::move(d);
    docs_.push_back(std::move(doc));
    current_ = docs_.size() - 1;
    platform_.Changed();
    return true;
}

// Save asks for a path only when the drawing has none; SaveAs asks each time.
bool Editor::RunSave(const Action& a, Outcome& out) {
    std::string error;
    Doc& doc = EnsureDoc();
    std::string path = doc.drawing.path;
    if (a.kind == Action::kSaveAs || path.empty()) {
        // A drawing with a file: the dialog opens in its folder with its name.
        std::string suggestion = doc.drawing.path.empty() ? doc.drawing.name : doc.drawing.path;
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // make substr throw. "Drawing1" becomes "Drawing1.dxf", and "plan.DXF" stays as it is.
        if (suggestion.size() < 4 || !EqualsNoCase(suggestion.substr(suggestion.size() - 4), ".dxf"))
            suggestion += ".dxf";
        DialogResult r = platform_.AskSavePath(settings_, suggestion, path, error);
        if (r == DialogResult::kCancelled) return Noop(out, a.text + ": the dialog was cancelled");
        if (r == DialogResult::kFailed)
            return Refuse(out, Status::kFailed,
                          "Refused " + Quote(a.text) + ": the save dialog failed: " + error);
    }
    if (!SaveTo(doc, path, out)) return false;
    // Uses the drawing's path, which SaveTo has just replaced by the full one.
    notice_ = FileNotice(NoticeKind::Saved, doc.drawing.path, settings_.language);
    platform_.Changed();
    return true;
}

// Writes a copy: unlike SaveTo it leaves the drawing's path, name and saved mark alone, so a
// modified drawing stays modified. For the same reason only NoticeChanged is reported at the end.
bool Editor::RunExport(const Action& a, Outcome& out) {
    std::string error;
    Doc& doc = EnsureDoc();
    const std::string full = platform_.FullPath(a.path);
    // An exported drawing always carries its texts.
    PdfOptions pdf;
    pdf.measure = platform_.Measure();
    std::string bytes;
    if (a.pdf) {
        bytes = WritePdf(doc.drawing, pdf);
    } else if (!WriteDxf(doc.drawing, bytes, error)) {
        return Refuse(out, Status::kIoError, "Refused the export to " + Quote(full) + ": " + error);
    }
    if (!platform_.WriteFileReplacing(full, bytes, error))
        return Refuse(out, Status::kIoError,
                      "Refused the export: cannot write " + Quote(full) + ": " + error);
    notice_ = FileNotice(NoticeKind::Exported, full, settings_.language);
    platform_.NoticeChanged();
    return true;
}

bool Editor::RunPrint(Outcome& out) {
    std::string error;
    Doc& doc = EnsureDoc();
    DialogResult r = platform_.Print(doc.drawing, settings_, error);
    if (r == DialogResult::kCancelled) return Noop(out, "Print: the dialog was cancelled");
    if (r == DialogResult::kFailed) return Refuse(out, Status::kFailed, "Refused \"Print\": " + error);
    return true;
}

bool Editor::RunUndoRedo(const Action& a, Outcome& out) {
    const bool undo = a.kind == Action::kUndo;
    // Undo and redo without a drawing, or without a step to take, count as successes that did
    // nothing, so they do not stop the document.
    if (docs_.empty()) return Noop(out, std::string(undo ? "Undo" : "Redo") + ": no drawing is open");
    Doc& doc = *docs_[current_];
    const bool done = undo ? doc.history.Undo(doc.drawing) : doc.history.Redo(doc.drawing);
    if (!done) return Noop(out, undo ? "Undo: nothing to undo" : "Redo: nothing to redo");
    platform_.Changed();
    return true;
}

bool Editor::RunAdd(const Action& a, Outcome&) {
    if (a.entities.empty()) return true;
    Doc& doc = EnsureDoc();
    edit::Step step;
    step.name = "add";
    // The whole add becomes one step, so a single undo takes out everything it added.
    step.added = a.entities;
    doc.history.Do(doc.drawing, std::move(step));
    platform_.Changed();
    return true;
}

// Applies a ready-made step to the current drawing and reports trouble through error instead of an
// Outcome. An empty step succeeds without entering the history or causing a redraw.
bool Editor::ApplyEdit(edit::Step step, std::string& error) {
    if (docs_.empty()) {
        error = "no drawing is open";
        return false;
    }
    if (step.Empty()) return true;
    Doc& doc = *docs_[current_];
    if (!doc.history.Do(doc.drawing, std::move(step))) {
        error = "the change does not fit the drawing";
        return false;
    }
    platform_.Changed();
    return true;
}

const edit::History* Editor::CurrentHistory() const {
    return docs_.empty() ? nullptr : &docs_[current_]->history;
}

bool Editor::RunSetCurrent(const Action& a, Outcome& out) {
    // One past the last index stands for no drawing chosen yet.
    size_t chosen = docs_.size();
    if (a.byIndex) {
        if (a.index >= docs_.size())
            return Refuse(out, Status::kInvalid,
                          "Refused <setcurrentdrawing>: there is no drawing " + std::to_string(a.index) +
                              " (" + std::to_string(docs_.size()) + " open, counted from 0)");
        chosen = a.index;
    } else {
        // The drawing's shown name ("Drawing2", "plan.dxf") or its file as listed; a name
        // that fits more than one drawing chooses none.
        size_t matches = 0;
        // Goes through the whole list without stopping at the first hit, since the count is needed
        // to tell a unique name from an ambiguous one. Names compare with their case.
        for (size_t i = 0; i < docs_.size(); ++i) {
            const Drawing& d = docs_[i]->drawing;
            if (d.name == a.word || (!d.path.empty() && d.path == a.word)) {
                chosen = i;
                ++matches;
            }
        }
        if (matches == 0)
            return Refuse(out, Status::kInvalid,
                          "Refused <setcurrentdrawing>: no open drawing is named " + Quote(a.word));
        if (matches > 1)
            return Refuse(out, Status::kInvalid,
                          "Refused <setcurrentdrawing>: " + std::to_string(matches) +
                              " open drawings are named " + Quote(a.word) + "; choose one by its index");
    }
    // With no drawing open both ways above have already refused, so chosen is a valid index here.
    // Choosing the current drawing again causes no redraw.
    if (chosen == current_) return true;
    current_ = chosen;
    platform_.Changed();
    return true;
}

bool Editor::RunList(Outcome& out) {
    out.answer = DrawingsListXml();
    return true;
}

// Entities counts the current drawing's model space only, not its paper-space entities, and is 0
// when nothing is open. The language is escaped because SetLanguage stores any word.
bool Editor::RunSettingsQuery(Outcome& out) {
    auto onoff = [](bool b) { return b ? "on" : "off"; };
    out.answer =
        std::string(kAnswerHead) + "<settings BlackBackground=\"" + onoff(settings_.blackBackground) +
        "\" Language=\"" + XmlEscape(settings_.language) + "\" HidingMeasurements=\"" +
        onoff(settings_.hideMeasurements) + "\" HidingTexts=\"" + onoff(settings_.hideTexts) +
        "\" Lineweight=\"" + onoff(settings_.lineweight) + "\" Ribbon=\"" + onoff(settings_.ribbon) +
        "\" Drawings=\"" + std::to_string(docs_.size()) + "\" Entities=\"" +
        std::to_string(docs_.empty() ? 0 : docs_[current_]->drawing.entities.size()) + "\"/>" + kAnswerTail;
    return true;
}

bool Editor::RunSetting(const Action& a, Outcome&) {
    switch (a.kind) {
        case Action::kBlackBackground:
            settings_.blackBackground = a.flag;
            break;
        case Action::kHideMeasurements:
            settings_.hideMeasurements = a.flag;
            break;
        case Action::kHideTexts:
            settings_.hideTexts = a.flag;
            break;
        case Action::kLineweight:
            settings_.lineweight = a.flag;
            break;
        case Action::kRibbon:
            settings_.ribbon = a.flag;
            break;
        case Action::kLanguage:
            settings_.language = a.word;
            break;
        // Returns before the two calls below, as fitting changes neither the settings nor the
        // drawing.
        default:  // fitting: the view drops its own zoom and pan
            platform_.FitRequested();
            return true;
    }
    platform_.SettingsChanged(settings_);
    platform_.Changed();
    return true;
}

// Commands that ran before a refused one keep their effect; nothing is rolled back. The refusal
// replaces any query answer gathered so far.
Outcome Editor::Execute(std::string_view text) {
    Outcome out;
    std::vector<Action> actions;
    if (!ParseActions(text, actions, out)) {
        out.answer = ResultAnswer(StatusName(out.status), out.message);
        return out;
    }
    for (const Action& a : actions) {
        if (!Run(a, out)) {
            out.answer = ResultAnswer(StatusName(out.status), out.message);
            return out;
        }
    }
    // A query has already put its XML here and it stands, the last query's when there were
    // several. A no-op beside it then shows only in the Outcome's status and message.
    if (out.answer.empty()) out.answer = ResultAnswer(StatusName(out.status), out.message);
    return out;
}

}  // namespace cadctl
