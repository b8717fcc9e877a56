/*
 * Turns typed lines, keys and mouse events into selections and into calls on one running command.
 * The command puts its question through Context as an Ask; typed input and clicks are handed on
 * according to its kind, and the command answers with the next question, a Step to apply, or
 * Finish. With no command running, the same events change the selection, drag a grip or start a
 * command. What is to be shown gathers in overlay_. Handlers that act on the drawing first compare
 * D() with shown_, since ids and positions kept from another drawing mean nothing in a new one.
 */
#include "Session.h"

#include <algorithm>
#include <cmath>

#include "Grips.h"
#include "Transform.h"
#include "Xml.h"

namespace cadctl::edit {

namespace {

constexpr size_t kMaxLines = 200;         // history kept
constexpr size_t kMaxGripEntities = 100;  // more selected: no grips (as common CAD programs)
constexpr double kPickPixels = 4;         // half the pick box
constexpr double kGripPixels = 5;
constexpr double kDragPixels = 4;  // a press that moves farther is a window drag
constexpr double kSnapPixels = 10;

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string FormatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros are removed only as far as the point: "2.5000" becomes "2.5", and "100.0000"
    // becomes "100." and then "100". A tiny negative value rounds to "-0.0000", which ends as "-0"
    // and is turned into "0".
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string FormatPoint(Vec2 p) { return FormatNumber(p.x) + "," + FormatNumber(p.y); }

// The option an answer names: its key letters, its English or Chinese word, or a
// prefix of the English word at least as long as the key.
const Option* MatchOption(const std::vector<Option>& options, const std::string& word) {
    // Exact answers are tried over the whole list first, so that the key of a later option is not
    // taken for the start of an earlier option's word.
    for (const Option& o : options) {
        const std::string key = o.key;
        if (EqualsNoCase(word, key) || EqualsNoCase(word, o.en) || word == o.zh) return &o;
    }
    for (const Option& o : options) {
        const std::string en = o.en;
        // With the key "C" and the word "Close", "CL" fits; with the key "CO", a lone "C" is too
        // short. Among several fits the first in the list wins.
        if (word.size() >= std::string(o.key).size() && word.size() <= en.size() &&
            EqualsNoCase(word, en.substr(0, word.size())))
            return &o;
    }
    return nullptr;
}

}  // namespace

// The question the running command has open. A new question replaces it whole, so a first corner,
// a forced mode and the removing state end with their prompt. `numbers` says that a bare number
// goes to the command; without it a number is a distance from `base`.
struct Session::Ask {
    enum Kind { kPoint, kSelect, kEntity, kWord } kind = kPoint;
    Text prompt;
    std::vector<Option> options;
    std::optional<Vec2> base;
    bool numbers = false;
    bool crossing = false;
    // Selection prompts: a window whose first corner was given (clicked on nothing,
    // or W / C typed), and whether picks remove.
    std::optional<Vec2> corner;
    int forced = 0;  // 1 window (W), 2 crossing (C)
    bool removing = false;
};

// The session as a command sees it. A command may replace ask_ in the middle of a call, so session
// code must not use an Ask it held before calling the command.
class Session::Context final : public CommandContext {
  public:
    explicit Context(Session& s) : s_(s) {}
    const cadctl::Drawing& Doc() const override { return *s_.D(); }
    bool Chinese() const override { return s_.Chinese(); }
    AngleConvention Angles() const override {
        AngleConvention a;
        if (const Drawing* d = s_.D()) {
            a.baseDegrees = d->header.angbase;
            a.clockwise = d->header.angdirClockwise;
        }
        return a;
    }
    void AskPoint(Text prompt, std::vector<Option> options, std::optional<Vec2> base, bool numbers) override {
        auto a = std::make_unique<Ask>();
        a->kind = Ask::kPoint;
        a->prompt = prompt;
        a->options = std::move(options);
        a->base = base;
        a->numbers = numbers;
        s_.ask_ = std::move(a);
        // Resolve snaps and tracks from base_. The other kinds of question clear it, which leaves
        // ortho and polar nothing to work from.
        s_.base_ = base;
        s_.UpdatePreview();
    }
    void AskSelection(Text prompt, bool crossing) override {
        auto a = std::make_unique<Ask>();
        a->kind = Ask::kSelect;
        a->prompt = prompt;
        a->crossing = crossing;
        s_.ask_ = std::move(a);
        s_.base_.reset();
        // Forgets the window of earlier selecting, so that LastWindow reports only one drawn for
        // this question.
        lastWindow_ = Box();
        s_.overlay_.preview = false;
    }
    bool TakePreselection() override { return !s_.overlay_.selection.empty(); }
    void AskEntity(Text prompt, std::vector<Option> options) override {
        auto a = std::make_unique<Ask>();
        a->kind = Ask::kEntity;
        a->prompt = prompt;
        a->options = std::move(options);
        s_.ask_ = std::move(a);
        s_.base_.reset();
        s_.UpdatePreview();
    }
    void AskWord(Text prompt) override {
        auto a = std::make_unique<Ask>();
        a->kind = Ask::kWord;
        a->prompt = prompt;
        s_.ask_ = std::move(a);
        s_.base_.reset();
    }
    const std::vector<EntityId>& Selection() const override { return s_.overlay_.selection; }
    void SetSelection(std::vector<EntityId> ids) override { s_.SetIds(std::move(ids)); }
    Box LastWindow() const override { return lastWindow_; }
    size_t IndexOf(EntityId id) const override { return s_.IndexOf(id); }
    std::optional<Vec2> LastPoint() const override { return s_.lastPoint_; }
    double Pixel() const override { return s_.pixel_; }
    const PickIndex& Index() override { return s_.Index(); }
    bool Selectable(size_t i) const override { return s_.Selectable(i); }
    bool Apply(Step step) override {
        std::string error;
        // Nothing to change counts as success and does not reach the host.
        if (step.Empty()) return true;
        if (!s_.host_.Apply(std::move(step), error)) {
            s_.Message(error);
            return false;
        }
        // The step may have removed selected entities or moved their grips, so both are brought up
        // to date before the command goes on.
        s_.DrawingChanged();
        return true;
    }
    void Message(const std::string& text) override { s_.Message(text); }
    void SetPolarAngle(double degrees) override {
        s_.polarAngle_ = degrees;
        // Polar and ortho exclude each other, here as with the F8 and F10 keys.
        s_.polar_ = true;
        s_.ortho_ = false;
    }
    // Only sets a flag, because the command is still running when it calls this. The session
    // destroys the command after the call has returned.
    void Finish() override { finished_ = true; }
    SessionHost& Host() override { return s_.host_; }

    Box lastWindow_;
    bool finished_ = false;

  private:
    Session& s_;
};

// Dragging a grip of a selected entity: the grip follows the pointer, a click or a
// typed point puts it down (one undoable step).
class GripCommand final : public Command {
  public:
    GripCommand(EntityId id, int grip, Vec2 from) : id_(id), grip_(grip), from_(from) {}
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify stretch point:", "指定拉伸点:"}, {}, from_);
    }
    void Point(CommandContext& c, Vec2 p) override {
        // Looks the entity up by id at the time of use, as its position in the drawing can change
        // between the press and the click.
        const size_t i = c.IndexOf(id_);
        Entity out;
        if (i != SIZE_MAX && MoveGrip(c.Doc().entities[i], grip_, p, out)) {
            Step s;
            s.name = "Grip";
            s.changed.push_back({i, std::move(out)});
            c.Apply(std::move(s));
        } else {
            c.Message(c.Chinese() ? "该夹点不能移动" : "This grip cannot be moved");
        }
        c.Finish();
    }
    void Preview(CommandContext& c, Vec2 p, edit::Preview& out) override {
        out.rubberBand = true;
        out.from = from_;
        const size_t i = c.IndexOf(id_);
        // MoveGrip writes to a separate entity, so the drawing stays untouched until Point applies
        // the step.
        Entity moved;
        if (i != SIZE_MAX && MoveGrip(c.Doc().entities[i], grip_, p, moved))
            out.entities.push_back(std::move(moved));
    }

  private:
    EntityId id_;
    int grip_;
    Vec2 from_;
};

Session::Session(SessionHost& host, const Registry& registry)
    : host_(host), registry_(registry), ctx_(std::make_unique<Context>(*this)) {}

Session::~Session() = default;

size_t Session::IndexOf(EntityId id) const {
    const Drawing* d = D();
    return d ? d->IndexOf(id) : SIZE_MAX;
}

// Brings the index up to date when it is needed, not when the drawing changes. Another drawing
// means a full build, and the same drawing at another revision tries to renew only the changed
// boxes. A caller's reference sees later updates, but positions taken from it hold only until the
// drawing changes.
const PickIndex& Session::Index() {
    const Drawing* d = D();
    if (!d) {
        index_.Clear();
        indexed_ = nullptr;
        return index_;
    }
    if (d != indexed_) {
        index_.Build(*d);
    } else if (d->Revision() != indexedRevision_) {
        const DrawingChanges ch = d->ChangesSince(indexedRevision_);
        // Renewing in place needs a list of the changed ids, an unchanged entity count and a
        // position for each listed id. If one of these is missing, or Update finds too many
        // changes, the grid is built again.
        bool inPlace = !ch.all && index_.Size() == d->entities.size();
        std::vector<size_t> at;
        if (inPlace)
            for (EntityId id : ch.entities) {
                const size_t i = d->IndexOf(id);
                if (i == SIZE_MAX || i >= index_.Size()) {
                    inPlace = false;
                    break;
                }
                at.push_back(i);
            }
        if (!inPlace || !index_.Update(*d, at)) index_.Build(*d);
    }
    indexed_ = d;
    indexedRevision_ = d->Revision();
    return index_;
}

bool Session::IndexReady() const {
    const Drawing* d = D();
    return !d || (d == indexed_ && d->Revision() == indexedRevision_);
}

bool Session::Selectable(size_t i) const {
    const Drawing* d = D();
    if (!d || i >= d->entities.size()) return false;
    const Entity& e = d->entities[i];
    if (e.paperSpace) return false;
    const Layer* l = d->FindLayer(e.layer);
    // An entity whose layer is not in the table can still be selected.
    return !l || (l->On() && !l->Frozen() && !(l->flags & 4));
}

std::string Session::Prompt() const {
    const bool zh = Chinese();
    if (!command_ || !ask_) return zh ? "命令:" : "Command:";
    std::string p = ask_->prompt.Get(zh);
    if (!ask_->options.empty()) {
        // "Specify base point or [Displacement]:" - the options before the colon.
        std::string opts = zh ? "或 [" : " or [";
        for (size_t i = 0; i < ask_->options.size(); ++i) {
            if (i) opts += "/";
            opts += zh ? std::string(ask_->options[i].zh) + "(" + ask_->options[i].key + ")"
                       : ask_->options[i].en;
        }
        opts += "]";
        const size_t colon = p.rfind(':');
        const size_t zcolon = p.rfind("\xEF\xBC\x9A");  // a full-width colon
        // The options go before the last colon, ASCII or full-width, but before a default in angle
        // brackets if that comes earlier. "Offset distance <1>:" with the option Through becomes
        // "Offset distance or [Through] <1>:". With neither, they go at the end.
        size_t at = colon != std::string::npos ? colon : zcolon;
        // A default in angle brackets stays last: "... [Through] <1>:".
        const size_t lt = p.rfind(" <");
        if (lt != std::string::npos && (at == std::string::npos || lt < at)) at = lt;
        if (at == std::string::npos) at = p.size();
        p.insert(at, opts);
    }
    return p;
}

void Session::Echo(const std::string& s) {
    lines_.push_back(s);
    while (lines_.size() > kMaxLines) lines_.pop_front();
}

void Session::Message(const std::string& s) { Echo(s); }

void Session::SetIds(std::vector<EntityId> ids) {
    // The selection is kept sorted and free of duplicates. The set operations in SelectIds need
    // that order, and the count shown to the user needs single entries.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    overlay_.selection = std::move(ids);
    RefreshGrips();
}

void Session::SelectIds(std::vector<EntityId> ids, bool remove) {
    // Only `ids` needs sorting, the current selection already is. The result goes to a separate
    // vector because both operations read the selection while writing.
    std::sort(ids.begin(), ids.end());
    std::vector<EntityId> out;
    auto& cur = overlay_.selection;
    if (remove)
        std::set_difference(cur.begin(), cur.end(), ids.begin(), ids.end(), std::back_inserter(out));
    else
        std::set_union(cur.begin(), cur.end(), ids.begin(), ids.end(), std::back_inserter(out));
    SetIds(std::move(out));
}

void Session::RefreshGrips() {
    overlay_.grips.clear();
    overlay_.hotGrip = -1;
    const Drawing* d = D();
    // No grips while a command runs, so Finish has to drop the command before it comes here.
    if (!d || command_ || overlay_.selection.size() > kMaxGripEntities) return;
    for (EntityId id : overlay_.selection) {
        const size_t i = d->IndexOf(id);
        if (i == SIZE_MAX || !Transformable(d->entities[i])) continue;
        const std::vector<Vec2> pts = GripPoints(d->entities[i]);
        // k is the grip's number within its entity, which MoveGrip later takes to know which point
        // is dragged.
        for (size_t k = 0; k < pts.size(); ++k) overlay_.grips.push_back({pts[k], id, static_cast<int>(k)});
    }
}

void Session::DrawingChanged() {
    const Drawing* d = D();
    if (d != shown_) {
        // Another drawing: its entities are others (ids count per drawing).
        shown_ = d;
        // shown_ already holds the new drawing, because Cancel comes back to this method through
        // Finish and must not take this branch again. The lists are cleared after it, as Finish
        // may move the old selection into previous_.
        if (command_) Cancel();
        overlay_.selection.clear();
        previous_.clear();
        pendingCorner_.reset();
        lastPoint_.reset();
    }
    if (!d) {
        overlay_.selection.clear();
        previous_.clear();
    } else {
        std::vector<EntityId> keep;
        // Filtering keeps the order, so the selection stays sorted.
        for (EntityId id : overlay_.selection)
            if (d->IndexOf(id) != SIZE_MAX) keep.push_back(id);
        overlay_.selection = std::move(keep);
    }
    if (overlay_.hover != kNoEntity && (!d || d->IndexOf(overlay_.hover) == SIZE_MAX))
        overlay_.hover = kNoEntity;
    RefreshGrips();
}

void Session::Start(const CommandInfo& info) {
    if (D() != shown_) DrawingChanged();
    // The old command ends before commandName_ is overwritten, because Finish reads that name to
    // decide whether the selection is kept.
    if (command_) Cancel();
    const Drawing* d = D();
    commandName_ = info.name;
    last_ = info.name;
    // Newest first and without repeats: starting LINE with LINE third in the list moves it to the
    // front. Eight names are kept.
    recent_.erase(std::remove(recent_.begin(), recent_.end(), info.name), recent_.end());
    recent_.insert(recent_.begin(), info.name);
    if (recent_.size() > 8) recent_.resize(8);
    if (!d) {
        Echo(Chinese() ? "没有打开的图纸" : "No drawing is open");
        return;
    }
    command_ = info.make();
    // Cleared before Start, as a command with nothing to ask may finish within that very call; the
    // test after it then ends the command at once.
    ctx_->finished_ = false;
    overlay_.grips.clear();
    overlay_.hotGrip = -1;
    command_->Start(*ctx_);
    if (ctx_->finished_) Finish();
}

void Session::Finish() {
    // A command that ran on the selection is done with it (a grip edit, a zoom, undo
    // and redo keep it).
    static const char* const keep[] = {"GRIP", "ZOOM", "UNDO", "REDO", "POLARANG"};
    const bool keeps =
        std::any_of(std::begin(keep), std::end(keep), [&](const char* k) { return commandName_ == k; });
    // The selection moves to previous_, where the answer P of a later selection prompt finds it.
    if (command_ && !keeps && !overlay_.selection.empty()) {
        previous_ = overlay_.selection;
        overlay_.selection.clear();
    }
    // The command goes before DrawingChanged is called: with it still set, no grips would come
    // back, and a swapped drawing would lead into Cancel and here again.
    command_.reset();
    ask_.reset();
    base_.reset();
    ctx_->finished_ = false;
    overlay_.preview = false;
    overlay_.shape = {};
    override_ = SnapKind::kNone;
    gripDrag_ = -1;
    DrawingChanged();
}

void Session::Cancel() {
    if (command_) Echo(Chinese() ? "*取消*" : "*Cancel*");
    Finish();
}

void Session::Run(const std::string& line) {
    typed_.clear();
    Submit(line, false);
}

void Session::Type(const std::string& utf8) {
    for (char c : utf8) {
        if (c == '\r' || c == '\n') continue;
        // The cast matters: where char is signed, the bytes of UTF-8 characters are negative and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        typed_ += c;
    }
}

void Session::Press(Key k) {
    if (D() != shown_) DrawingChanged();
    switch (k) {
        case Key::kEnter:
        case Key::kSpace: {
            // Space types a blank only where a text is asked for.
            if (k == Key::kSpace && ask_ && ask_->kind == Ask::kWord) {
                typed_ += ' ';
                return;
            }
            // The line is emptied before Submit, so that whatever the command does starts with a
            // clean input line.
            std::string t = typed_;
            typed_.clear();
            Submit(t, k == Key::kSpace);
            return;
        }
        case Key::kEscape:
            typed_.clear();
            if (command_) {
                Cancel();
            } else {
                // The dropped selection can still be recalled with P.
                if (!overlay_.selection.empty()) previous_ = overlay_.selection;
                overlay_.selection.clear();
                overlay_.box = false;
                pendingCorner_.reset();
                gripDrag_ = -1;
                RefreshGrips();
            }
            return;
        case Key::kBackspace:
            if (!typed_.empty()) {
                // One UTF-8 character.
                size_t n = typed_.size() - 1;
                while (n > 0 && (static_cast<unsigned char>(typed_[n]) & 0xC0) == 0x80) --n;
                typed_.resize(n);
            }
            return;
        case Key::kDelete:
            // Works only with no command running, so the key cannot break into one that is waiting
            // for an answer.
            if (!command_ && !overlay_.selection.empty()) Run("ERASE");
            return;
        case Key::kF2:
            expanded_ = !expanded_;
            return;
        case Key::kF3:
            snapsOn_ = !snapsOn_;
            Echo(snapsOn_ ? (Chinese() ? "<对象捕捉 开>" : "<Osnap on>")
                          : (Chinese() ? "<对象捕捉 关>" : "<Osnap off>"));
            return;
        case Key::kF8:
            ortho_ = !ortho_;
            if (ortho_) polar_ = false;
            Echo(ortho_ ? (Chinese() ? "<正交 开>" : "<Ortho on>")
                        : (Chinese() ? "<正交 关>" : "<Ortho off>"));
            return;
        case Key::kF10:
            polar_ = !polar_;
            if (polar_) ortho_ = false;
            Echo(polar_ ? (Chinese() ? "<极轴 开>" : "<Polar on>")
                        : (Chinese() ? "<极轴 关>" : "<Polar off>"));
            return;
        case Key::kUp:
        case Key::kDown:
            if (typedHistory_.empty()) return;
            // A position equal to the history's size is the empty line after the newest entry.
            // With three entries and position 3, Up shows entry 2, the newest, and Down returns to
            // the empty line.
            if (k == Key::kUp && typedPos_ > 0) --typedPos_;
            if (k == Key::kDown && typedPos_ < typedHistory_.size()) ++typedPos_;
            typed_ = typedPos_ < typedHistory_.size() ? typedHistory_[typedPos_] : std::string();
            return;
        case Key::kSelectAll: {
            const Drawing* d = D();
            if (!d) return;
            std::vector<EntityId> ids;
            for (size_t i = 0; i < d->entities.size(); ++i)
                if (Selectable(i)) ids.push_back(d->entities[i].id);
            // Adds to the selection at a selection prompt, replaces it when idle, and does nothing
            // at other prompts.
            if (ask_ && ask_->kind == Ask::kSelect) {
                SelectIds(std::move(ids), false);
            } else if (!command_) {
                SetIds(std::move(ids));
            }
            return;
        }
    }
}

void Session::Submit(const std::string& text, bool space) {
    if (D() != shown_) DrawingChanged();
    (void)space;
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
    if (!t.empty()) {
        // Repeating a line does not add it again, and beyond 100 lines the oldest goes.
        if (typedHistory_.empty() || typedHistory_.back() != t) typedHistory_.push_back(t);
        if (typedHistory_.size() > 100) typedHistory_.erase(typedHistory_.begin());
    }
    typedPos_ = typedHistory_.size();
    // Echoed before the line is handled, while Prompt still returns the question being answered.
    Echo(Prompt() + " " + t);
    if (!command_) {
        if (t.empty()) {
            // An empty line with no command running repeats the last one. Grip drags do not set
            // last_, so they are not repeated.
            if (const CommandInfo* info = last_.empty() ? nullptr : registry_.Find(last_)) Start(*info);
            return;
        }
        if (const CommandInfo* info = registry_.Find(t)) {
            Start(*info);
            return;
        }
        Echo(Chinese() ? "未知命令 \"" + t + "\"。" : "Unknown command \"" + Upper(t) + "\".");
        return;
    }
    HandleTyped(t);
    if (ctx_->finished_) Finish();
}

void Session::HandleTyped(const std::string& t) {
    Ask* a = ask_.get();
    if (!a) return;
    const bool zh = Chinese();
    // A text answer goes to the command as it is, even when empty or looking like a number or an
    // option.
    if (a->kind == Ask::kWord) {
        command_->Word(*ctx_, t);
        return;
    }
    if (t.empty()) {
        if (a->kind == Ask::kSelect) {
            // Enter first gives up a half-drawn window; only the next Enter ends the selecting.
            if (a->corner) {
                a->corner.reset();
                a->forced = 0;
                return;
            }
            if (!overlay_.selection.empty()) previous_ = overlay_.selection;
            // previous_ is stored before the call, as the command may change the selection or ask
            // something else within it.
            command_->Selected(*ctx_);
            return;
        }
        command_->Enter(*ctx_);
        return;
    }
    const TypedInput in = ParseTypedInput(t, lastPoint_, ctx_->Angles());
    if (a->kind == Ask::kSelect) {
        const Drawing* d = D();
        if (in.kind == TypedInput::kPoint) {
            // A typed point is a window corner.
            if (a->corner) {
                SelectWindow(*a->corner, in.point, a->removing, a->forced == 2 || a->crossing,
                             a->forced == 1);
                a->corner.reset();
                a->forced = 0;
            } else {
                a->corner = in.point;
            }
            return;
        }
        const std::string w = Upper(t);
        if (w == "ALL" || t == "全部") {
            std::vector<EntityId> ids;
            for (size_t i = 0; d && i < d->entities.size(); ++i)
                if (Selectable(i)) ids.push_back(d->entities[i].id);
            SelectIds(std::move(ids), a->removing);
        } else if (w == "L") {
            // Counts down from the last drawn entity, passing over those that cannot be selected;
            // with no entities the loop does not run.
            for (size_t i = d ? d->entities.size() : 0; i-- > 0;)
                if (Selectable(i)) {
                    SelectIds({d->entities[i].id}, a->removing);
                    break;
                }
        } else if (w == "P") {
            std::vector<EntityId> ids;
            // Entities may have been erased since they were selected, so ids without a position
            // are left out.
            for (EntityId id : previous_)
                if (IndexOf(id) != SIZE_MAX) ids.push_back(id);
            SelectIds(std::move(ids), a->removing);
        } else if (w == "W" || w == "C") {
            // Sets the mode for the next window only; a first corner given earlier is dropped,
            // since the prompt now asks for one.
            a->forced = w == "W" ? 1 : 2;
            a->corner.reset();
            Echo(zh ? "指定第一个角点:" : "Specify first corner:");
            return;
        } else if (w == "R") {
            a->removing = true;
        } else if (w == "A") {
            a->removing = false;
        } else {
            Echo(zh ? "需要点或选项关键字。"
                    : "Expects a point or Window/Crossing/ALL/Last/Previous/Remove/Add.");
            return;
        }
        Echo(std::string(zh ? "已选择 " : "") + std::to_string(overlay_.selection.size()) +
             (zh ? " 个对象" : " selected"));
        return;
    }
    if (in.kind == TypedInput::kWord) {
        // The command's options are tried before snap names, so an option that shares its word
        // with a snap wins.
        if (const Option* o = MatchOption(a->options, in.word)) {
            command_->Keyword(*ctx_, o->en);
            return;
        }
        const SnapKind sk = SnapFromWord(in.word);
        if (sk != SnapKind::kNone && a->kind == Ask::kPoint) {
            // Holds for one point: GivePoint clears it again.
            override_ = sk;
            Echo(zh ? std::string("于 ") + SnapName(sk, true) : std::string("of ") + SnapName(sk, false));
            return;
        }
        Echo(zh ? "无效的输入。" : "Invalid input: \"" + t + "\".");
        return;
    }
    if (in.kind == TypedInput::kInvalid) {
        Echo((zh ? "无效的输入: " : "Invalid input: ") + in.error);
        return;
    }
    if (a->kind == Ask::kEntity) {
        Echo(zh ? "请选择一个对象。" : "Select an object.");
        return;
    }
    if (in.kind == TypedInput::kNumber) {
        if (a->numbers) {
            command_->Number(*ctx_, in.number);
            return;
        }
        if (a->base) {
            // Direct distance: along the rubber band as the pointer shows it.
            Vec2 dir = overlay_.cursor - *a->base;
            const double len = render::Length(dir);
            if (!overlay_.hasCursor || len <= 0) {
                Echo(zh ? "请移动光标以指示方向。" : "Move the pointer to show the direction.");
                return;
            }
            GivePoint({a->base->x + dir.x / len * in.number, a->base->y + dir.y / len * in.number});
            return;
        }
        Echo(zh ? "需要一个点。" : "Expects a point (x,y).");
        return;
    }
    GivePoint(in.point);
}

void Session::GivePoint(Vec2 p) {
    // Set before the command is called, so LastPoint already returns this point inside Point.
    lastPoint_ = p;
    override_ = SnapKind::kNone;
    if (!command_) return;
    command_->Point(*ctx_, p);
}

Vec2 Session::Resolve(Vec2 world, double pixel, bool snap) {
    overlay_.snap = {};
    const Drawing* d = D();
    if (d && snap && (snapsOn_ || override_ != SnapKind::kNone)) {
        // An override works even with snaps switched off, and replaces the usual modes with its
        // own.
        const std::uint32_t modes = override_ != SnapKind::kNone ? SnapBit(override_) : snapModes_;
        const SnapHit hit = FindSnap(*d, Index(), world, kSnapPixels * pixel, modes, base_);
        if (hit.kind != SnapKind::kNone) {
            overlay_.snap = hit;
            return hit.point;
        }
    }
    // Reached only without a snap, so a snapped point is taken exactly even when it lies off the
    // ortho or polar direction.
    if (base_ && (ortho_ || polar_)) return TrackPoint(*base_, world, ortho_, polar_ ? polarAngle_ : 0);
    return world;
}

void Session::UpdatePreview() {
    // The old shape goes first, so that a question without a pointer position or command leaves
    // nothing stale on screen.
    overlay_.preview = false;
    overlay_.shape = {};
    if (!command_ || !ask_ || !overlay_.hasCursor) return;
    edit::Preview p;
    command_->Preview(*ctx_, overlay_.cursor, p);
    // A command that draws no band or window of its own gets a line from the base point to the
    // pointer.
    if (ask_->base && !p.rubberBand && !p.window) {
        p.rubberBand = true;
        p.from = *ask_->base;
    }
    overlay_.shape = std::move(p);
    overlay_.preview = true;
}

void Session::MouseMove(Vec2 world, double pixel) {
    if (D() != shown_) DrawingChanged();
    pixel_ = pixel;
    cursorWorld_ = world;
    const Drawing* d = D();
    // The threshold is in pixels, turned into drawing units: at 0.5 units per pixel a press
    // becomes a drag beyond 2 units. It then stays one, even if the pointer returns.
    if (down_ && !dragging_ && render::Length(world - downAt_) > kDragPixels * pixel) dragging_ = true;
    const bool selecting = !command_ || (ask_ && ask_->kind == Ask::kSelect);
    if (selecting && (dragging_ || (ask_ && ask_->corner) || pendingCorner_)) {
        overlay_.box = true;
        // A drag starts where the button went down; otherwise the box starts at the clicked or
        // typed corner. pendingCorner_ plays the part of ask_->corner while no command runs.
        overlay_.boxFrom = dragging_ ? downAt_ : (ask_ && ask_->corner ? *ask_->corner : *pendingCorner_);
        overlay_.boxTo = world;
        const int forced = ask_ ? ask_->forced : 0;
        // Shows what the window will do: a typed W or C decides, otherwise moving left or a prompt
        // that asks for a crossing.
        overlay_.crossing =
            forced == 2 || (forced == 0 && (world.x < overlay_.boxFrom.x || (ask_ && ask_->crossing)));
    } else {
        overlay_.box = false;
    }
    const bool wantsPoint = command_ && ask_ && ask_->kind == Ask::kPoint;
    overlay_.hasCursor = true;
    overlay_.cursor = wantsPoint ? Resolve(world, pixel, true) : world;
    if (!wantsPoint) overlay_.snap = {};
    // Hover: what a click would pick.
    overlay_.hover = kNoEntity;
    // Hover waits for the index of a big drawing rather than build it now.
    const bool indexCheap = IndexReady() || (d && d->entities.size() < 50000);
    if (d && indexCheap && (selecting || (ask_ && ask_->kind == Ask::kEntity)) && !overlay_.box) {
        const size_t i =
            Index().Pick(*d, world, kPickPixels * pixel, [this](size_t k) { return Selectable(k); });
        if (i != SIZE_MAX) overlay_.hover = d->entities[i].id;
    }
    overlay_.hotGrip = -1;
    if (!command_)
        for (size_t g = 0; g < overlay_.grips.size(); ++g)
            if (render::Length(overlay_.grips[g].point - world) <= kGripPixels * pixel) {
                overlay_.hotGrip = static_cast<int>(g);
                break;
            }
    // Comes last, as the preview is drawn for the cursor position found above.
    UpdatePreview();
}

void Session::MouseLeft() {
    overlay_.hasCursor = false;
    overlay_.hover = kNoEntity;
    overlay_.snap = {};
    overlay_.preview = false;
}

void Session::LeftDown(Vec2 world, double pixel, bool shift) {
    if (D() != shown_) DrawingChanged();
    (void)shift;
    pixel_ = pixel;
    const bool selecting = !command_ || (ask_ && ask_->kind == Ask::kSelect);
    if (!command_) {
        // A grip: it follows the pointer until the next click.
        for (size_t g = 0; g < overlay_.grips.size(); ++g)
            if (render::Length(overlay_.grips[g].point - world) <= kGripPixels * pixel) {
                const Grip grip = overlay_.grips[g];
                auto cmd = std::make_unique<GripCommand>(grip.entity, grip.index, grip.point);
                command_ = std::move(cmd);
                // Under this name Finish keeps the selection, so the grips come back after the
                // drag.
                commandName_ = "GRIP";
                ctx_->finished_ = false;
                // Typed input is read with lastPoint_ as its reference, here the grip itself.
                lastPoint_ = grip.point;
                command_->Start(*ctx_);
                overlay_.hotGrip = static_cast<int>(g);
                MouseMove(world, pixel);
                return;
            }
    }
    if (selecting) {
        // A press while selecting only notes the place; LeftUp decides between a pick, a corner
        // and a window, once it is known whether the pointer was dragged.
        down_ = true;
        dragging_ = false;
        downAt_ = world;
        downPixel_ = pixel;
        return;
    }
    if (!command_ || !ask_) return;
    if (ask_->kind == Ask::kPoint) {
        GivePoint(Resolve(world, pixel, true));
    } else if (ask_->kind == Ask::kEntity) {
        const Drawing* d = D();
        const size_t i =
            d ? Index().Pick(*d, world, kPickPixels * pixel, [this](size_t k) { return Selectable(k); })
              : SIZE_MAX;
        if (i == SIZE_MAX) {
            Echo(Chinese() ? "未找到对象。" : "No object found.");
        } else {
            command_->Picked(*ctx_, d->entities[i].id, world);
        }
    }
    if (ctx_->finished_) Finish();
    // The answer may have brought a new question, so the snap, hover and preview are found again
    // under the resting pointer.
    MouseMove(world, pixel);
}

void Session::LeftUp(Vec2 world, double pixel, bool shift) {
    if (D() != shown_) DrawingChanged();
    // Ignores a release whose press was not a selecting one, such as the click that grabbed a grip
    // or gave a point.
    if (!down_) return;
    down_ = false;
    // Tested again, because a command may have started or moved on between the press and the
    // release.
    const bool selecting = !command_ || (ask_ && ask_->kind == Ask::kSelect);
    if (!selecting) return;
    if (dragging_) {
        dragging_ = false;
        overlay_.box = false;
        const int forced = ask_ ? ask_->forced : 0;
        SelectWindow(downAt_, world, shift, forced == 2 || (ask_ && ask_->crossing), forced == 1);
        if (ask_) ask_->forced = 0;
        return;
    }
    // A click: the second corner of a window, or a pick, or the first corner.
    std::optional<Vec2>& corner = ask_ ? ask_->corner : pendingCorner_;
    if (corner) {
        const int forced = ask_ ? ask_->forced : 0;
        SelectWindow(*corner, world, shift, forced == 2 || (ask_ && ask_->crossing), forced == 1);
        corner.reset();
        if (ask_) ask_->forced = 0;
        overlay_.box = false;
        return;
    }
    // After a typed W or C the click is the first corner, even if an entity lies under it.
    if (ask_ && ask_->forced) {
        corner = world;
        return;
    }
    PickAt(world, pixel, shift);
}

void Session::PickAt(Vec2 world, double pixel, bool shift) {
    const Drawing* d = D();
    if (!d) return;
    const size_t i = Index().Pick(*d, world, kPickPixels * pixel, [this](size_t k) { return Selectable(k); });
    const bool removing = shift || (ask_ && ask_->removing);
    if (i == SIZE_MAX) {
        // Nothing there: the first corner of a window.
        (ask_ ? ask_->corner : pendingCorner_) = world;
        return;
    }
    // Shift removes for this pick only, while a typed R holds until A or the end of the prompt.
    SelectIds({d->entities[i].id}, removing);
    if (ask_)
        Echo(std::string(Chinese() ? "已选择 " : "") + std::to_string(overlay_.selection.size()) +
             (Chinese() ? " 个对象" : " selected"));
}

void Session::SelectWindow(Vec2 a, Vec2 b, bool remove, bool forceCrossing, bool forceWindow) {
    const Drawing* d = D();
    if (!d) return;
    // The box orders the corners itself and loses the direction, so the test for right to left
    // below uses the two points as given.
    Box w;
    w.Add(a);
    w.Add(b);
    // Left to right: a window; right to left: a crossing.
    const bool crossing = forceCrossing || (!forceWindow && b.x < a.x);
    const std::vector<size_t> found =
        Index().Window(*d, w, crossing, [this](size_t k) { return Selectable(k); });
    std::vector<EntityId> ids;
    ids.reserve(found.size());
    for (size_t i : found) ids.push_back(d->entities[i].id);
    // Kept for commands that need the window itself and not only what it caught; they read it
    // through LastWindow.
    ctx_->lastWindow_ = w;
    SelectIds(std::move(ids), remove || (ask_ && ask_->removing));
    if (ask_)
        Echo(std::string(Chinese() ? "已选择 " : "") + std::to_string(overlay_.selection.size()) +
             (Chinese() ? " 个对象" : " selected"));
}

void Session::OverrideSnap(SnapKind k) { override_ = k; }

}  // namespace cadctl::edit
