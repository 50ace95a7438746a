/*
 * The operator's side of backup and restore: a menu in a loop, with one do_ function behind each
 * task. Each of these asks for what it needs, runs the operation of the backup namespace under a
 * ProgressWindow and shows the outcome through answer. The place of the backups is one string
 * owned by the loop and passed by reference, so that a folder typed for one task is offered again
 * for the next. Paths are held as UTF-8 and turned into code page 437 for display and typing.
 * Going back at a prompt ends the task before its operation starts.
 */
#include "backup/screens.h"

#include <filesystem>
#include <string>
#include <vector>

#include "backup/archive.h"
#include "backup/backups.h"
#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/text.h"
#include "screen/screen.h"

namespace tillmora {
namespace {

namespace fs = std::filesystem;
using backup::BackupEntry;

constexpr int kHeading = 0x1F;  // bright white on blue
constexpr int kKey = 0x1E;      // the keys of the key line, yellow
constexpr int kGood = 0x3F;     // answers: bright white on cyan
constexpr int kBad = 0x4F;      // warnings: bright white on red
constexpr int kTextWidth = 72;  // the widest line of an answer window
// The table's frame covers rows 7 to 23, which leaves rows 8 to 22 for the backups: 15 of them.
constexpr int kShownBackups = 15;

// Counted from 1 as CHOICE() counts, and in the order of the menu in main_screen: a choice added
// or moved there must be added or moved here as well.
enum Choice { BACK_UP = 1, LIST, VERIFY, RESTORE, ARCHIVE, QUIT };

std::string shown(const std::string& utf8) { return utf8_to_cp437(utf8); }

// A text item from code page 437 text (the builders take UTF-8 literals).
Item cp437_text(int row, int col, const std::string& cp437, int colour = -1) {
  Item t = text(row, col, "", colour);
  t.text = cp437;
  return t;
}

// Lines of at most kTextWidth characters: long ones go on in the next line, indented.
std::vector<std::string> cut(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& utf8 : lines) {
    // Converted before it is measured: in code page 437 one byte is one column, so the cut cannot
    // fall inside a character.
    std::string l = shown(utf8);
    while (static_cast<int>(l.size()) > kTextWidth) {
      out.push_back(l.substr(0, kTextWidth));
      // The indent counts towards the width, so each further line carries 70 new characters. A
      // text of 150 becomes lines of 72, 72 and 10: the second holds characters 73 to 142, the
      // third the last 8.
      l = "  " + l.substr(kTextWidth);
    }
    out.push_back(l);
  }
  // 21 lines are shown whole, since a notice in place of the last would save no room. Of 25 lines
  // the first 20 stay and the notice says 5 more. With the two lines that `answer` adds, a window
  // holds at most 23.
  if (out.size() > 21) {
    const std::size_t more = out.size() - 20;
    out.resize(20);
    out.push_back("... and " + std::to_string(more) + " more lines");
  }
  return out;
}

void answer(const std::vector<std::string>& lines, bool good) {
  std::vector<std::string> l = cut(lines);
  l.push_back("");
  l.push_back("Press any key to continue");
  message_window(l, good ? kGood : kBad);
}

// The fields of a screen that offers a menu: an invisible entry before it, and the menu.
const FieldTag kBeforeMenu{"before the menu"}, kMenu{"the menu"};

// The key line of the program's screens.
void key_line(std::vector<Item>& items, bool choose) {
  items.push_back(text(25, 2, "F1", kKey));
  items.push_back(text(25, 5, "- Help"));
  if (choose) {
    items.push_back(text(25, 19, "(", -1));
    items.push_back(text(25, 20, "↑↓", kKey));
    items.push_back(text(25, 22, ") - Choose"));
    items.push_back(text(25, 45, "Enter", kKey));
    items.push_back(text(25, 51, "- Activate"));
  }
  // The Esc items must stay the last two: main_screen changes the text of the last one to "-
  // Exit".
  items.push_back(text(25, 70, "Esc", kKey));
  items.push_back(text(25, 74, "- Back"));
}

Screen main_screen(const std::string& books, const std::string& place) {
  std::vector<Item> items = {
      box(1, 1, 3, 80, SINGLE),
      text(2, 23, "B A C K U P   A N D   R E S T O R E", kHeading),
      text(5, 4, "Books of  :"),
      cp437_text(5, 16, fit(shown(books), 63)),
      text(6, 4, "Backups in:"),
      cp437_text(6, 16, fit(shown(place), 63)),
      box(8, 24, 9, 33, DOUBLE),
      text(18, 8, "Back up while the other stations go on working; restore only when"),
      text(19, 8, "every station has ended Tillmora. The books replaced by a restore"),
      text(20, 8, "are kept aside in a REPLACED- folder of the data directory."),
  };
  key_line(items, true);
  items.back().text = "- Exit";
  items.push_back(entry(25, 80).named(kBeforeMenu));
  items.push_back(menu({choice(10, 31, "Back up the books"), choice(11, 31, "List the backups"),
                        choice(12, 31, "Verify a backup"), choice(13, 31, "Restore a backup"),
                        choice(14, 31, "Archive the journal"), choice(15, 31, "Quit")},
                       MenuStyle{.show_letters = true})
                      .named(kMenu));
  return Screen{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B, .help = "BACKUP",
                .items = std::move(items)};
}

// Asks for the place (UTF-8 `place` changed in place); false when the operator goes back.
bool ask_place(const std::string& title, std::string& place) {
  // The operator edits a code page 437 copy, and `place` is written only at the end. Esc or a
  // blank answer therefore leaves the caller's string as it was.
  std::string typed = shown(place);
  Screen s{.row = 9, .col = 3, .height = 6, .width = 76, .colour = 0x3F, .help = "BACKPLACE",
           .items = {box(1, 1, 6, 76, DOUBLE), text(2, 3, title),
                     text(3, 3, "A folder, or an archive file ending .tar.zst or .tar.gz:"),
                     entry(4, 3, typed, pic_text(72), 0, "BACKPLACE"),
                     text(5, 3, "Enter", 0x3E), text(5, 9, "- Go on"), text(5, 20, "Esc", 0x3E),
                     text(5, 24, "- Back")}};
  OpenScreen open(s);
  ACCEPT();
  if (KEYCODE() == ESC) return false;
  const std::string t(trim(typed));
  if (t.empty()) return false;
  place = cp437_to_utf8(t);
  return true;
}

// The progress window while an operation works: what it does now and how far it is.
class ProgressWindow {
 public:
  explicit ProgressWindow(const std::string& title) {
    s_ = Screen{.row = 10, .col = 11, .height = 6, .width = 60, .colour = kHeading,
                .items = {box(1, 1, 6, 60, DOUBLE), text(2, 3, title), display(3, 3, now_, pic_text(56)),
                          display(4, 3, bar_, pic_text(50)), display(4, 54, count_, pic_text(5))}};
    OPEN_SCREEN(s_);
    SETCURSOR();
    screen::flush();
  }
  ~ProgressWindow() { CLOSE_SCREEN(s_); }
  // Both figures are rounded down: 3 of 8 fills 18 of the 50 cells and shows 37%. A total of 0
  // gives an empty bar and no percentage, which avoids a division by zero. `done` must not be
  // above `total`, or the count of empty cells would go negative and turn into a huge length in
  // the cast.
  void tell(int done, int total, const std::string& name) {
    now_ = name.empty() ? std::string() : shown(name);
    const int filled = total > 0 ? done * 50 / total : 0;
    // Bytes of code page 437: a full block for the part done, a light shade for the rest.
    bar_ = std::string(static_cast<std::size_t>(filled), '\xDB') + std::string(static_cast<std::size_t>(50 - filled), '\xB0');
    count_ = total > 0 ? std::to_string(done * 100 / total) + "%" : "";
    DISPLAY();
    screen::flush();
  }
  backup::Progress progress() {
    // The callback keeps a pointer to this window and must not be called after the window is gone.
    return [this](int d, int t, const std::string& n) { tell(d, t, n); };
  }

 private:
  Screen s_;
  std::string now_, bar_, count_;
};

// The widths follow the heading on row 6 of the table, where Size begins after 20 characters, Shop
// after 30 and Backup after 52. A backup with a problem shows that, in brackets, in place of the
// shop; one with no known time shows a question mark.
std::string entry_line(const BackupEntry& b) {
  const std::string taken = b.manifest.taken.empty() ? "?" : b.manifest.taken;
  const std::string shop = b.problem.empty() ? b.manifest.shop : "(" + b.problem + ")";
  return fit(taken, 20) + fit(backup::size_text(b.size), 10) + fit(shown(shop), 22) + fit(shown(b.name), 26);
}

// The backups of a place, newest first; with `pick` the operator chooses one (its index, or -1
// when he goes back), without it the table is shown until a key is pressed.
int backups_screen(const std::string& place, const std::vector<BackupEntry>& list, bool pick) {
  std::vector<Item> items = {
      box(1, 1, 3, 80, SINGLE),
      text(2, 31, "T H E   B A C K U P S", kHeading),
      text(4, 3, "In:"),
      cp437_text(4, 7, fit(shown(place), 72)),
      text(6, 3, "Taken               Size      Shop                  Backup", kHeading),
      box(7, 1, 17, 80, SINGLE),
  };
  const int shown_count = std::min(static_cast<int>(list.size()), kShownBackups);
  if (list.empty()) items.push_back(text(9, 3, "There are no backups in this place."));
  // Of 20 backups 15 are listed and the line on row 23 speaks of 5 more. Those cannot be picked
  // from the menu, but choose_backup accepts their path at the place prompt.
  if (static_cast<int>(list.size()) > shown_count)
    items.push_back(text(23, 3, "and " + std::to_string(list.size() - static_cast<std::size_t>(shown_count)) +
                                    " older ones (type the path of one to use it)"));
  key_line(items, pick && !list.empty());
  std::vector<MenuChoice> choices;
  for (int i = 0; i < shown_count; ++i) {
    if (pick) {
      MenuChoice c = choice(8 + i, 3, "");
      // Set after the choice is built, because entry_line has already converted its text to code
      // page 437.
      c.text = entry_line(list[static_cast<std::size_t>(i)]);
      choices.push_back(c);
    } else {
      items.push_back(cp437_text(8 + i, 3, entry_line(list[static_cast<std::size_t>(i)])));
    }
  }
  // An empty list has nothing to choose from, even with `pick`: the table then just waits for a
  // key and the answer is -1.
  const bool menu_shown = pick && !choices.empty();
  if (menu_shown) {
    items.push_back(entry(25, 80).named(kBeforeMenu));
    items.push_back(menu(std::move(choices)).named(kMenu));
  }
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B, .help = pick ? "BACKPICK" : "BACKLIST",
           .items = std::move(items)};
  OpenScreen open(s);
  SETCURSOR();
  if (!menu_shown) {
    ASK();
    return -1;
  }
  SELECT(kMenu);
  ACCEPT();
  // CHOICE() counts from 1 and the list from 0: the first row gives index 0. Ending on a field
  // other than the menu counts as going back, like Esc.
  return field_is(kMenu) && KEYCODE() != ESC ? CHOICE() - 1 : -1;
}

// The backup the operator chooses for verify or restore: from the table of a place, or a path
// typed at the place prompt that is a backup itself. "" when he goes back.
std::string choose_backup(std::string& place, const std::string& title) {
  // A copy, so that `place` changes only when the operator names a folder of backups. The path of
  // a single backup is returned without becoming the place offered next time.
  std::string typed = place;
  if (!ask_place(title, typed)) return "";
  std::error_code ec;
  // A folder with a MANIFEST in it is itself a backup. A path that is no folder, even one that
  // does not exist, is returned as typed, and it is left to the operation to report what is wrong
  // with it.
  const bool folder_of_backups =
      fs::is_directory(typed, ec) && !fs::exists(fs::path(typed) / backup::kManifestName, ec);
  if (!folder_of_backups) return typed;  // a backup folder or archive file itself
  place = typed;
  const std::vector<BackupEntry> list = backup::list_backups(place);
  const int i = backups_screen(place, list, true);
  return i < 0 ? "" : list[static_cast<std::size_t>(i)].path;
}

void do_backup(const std::string& books, std::string& place) {
  std::string target = place;
  if (!ask_place("Back up the books to:", target)) return;
  backup::BackupResult r;
  {
    ProgressWindow w("Backing up the books...");
    r = backup::back_up(books, target, w.progress());
  }
  // An archive name stands for one backup and not for a place to look in, so only a folder is
  // remembered. It is remembered even when the backup failed, so that it need not be typed again.
  if (!backup::is_archive_name(target)) place = target;
  if (!r.ok) return answer({"THE BACKUP WAS NOT MADE:", r.why}, false);
  answer({"The books are backed up: " + std::to_string(r.manifest.files.size()) + " files, " +
              backup::size_text(r.manifest.bytes()) + ".",
          "Backup: " + r.path, "Shop: " + r.manifest.shop, "Taken: " + r.manifest.taken},
         true);
}

void do_list(std::string& place) {
  std::string typed = place;
  if (!ask_place("List the backups in:", typed)) return;
  place = typed;
  backups_screen(place, backup::list_backups(place), false);
}

void do_verify(std::string& place) {
  const std::string chosen = choose_backup(place, "Verify a backup in (or the backup itself):");
  if (chosen.empty()) return;
  backup::VerifyResult r;
  {
    ProgressWindow w("Verifying the backup...");
    r = backup::verify_backup(chosen, w.progress());
  }
  std::vector<std::string> lines = {"Backup: " + chosen};
  if (r.whole()) {
    lines.push_back("THE BACKUP IS WHOLE: every file checked, the books agree.");
    lines.push_back("Shop: " + r.manifest.shop + "   Taken: " + r.manifest.taken);
    return answer(lines, true);
  }
  // A damaged backup is an answer and not an error of the program: the findings are listed as they
  // came, and `cut` limits their number.
  lines.push_back("THE BACKUP IS DAMAGED OR INCOMPLETE:");
  lines.insert(lines.end(), r.findings.begin(), r.findings.end());
  answer(lines, false);
}

bool confirm_restore(const std::string& chosen) {
  Text<1> yes;
  // The field starts as N, so Enter alone does not restore; it takes a typed Y.
  yes = "N";
  Screen s{.row = 10, .col = 8, .height = 6, .width = 66, .colour = kBad, .help = "BACKCONF",
           .items = {box(1, 1, 6, 66, DOUBLE), text(2, 4, "Caution ! The books in use are replaced by the backup"),
                     cp437_text(3, 4, fit(shown(chosen), 60)),
                     text(4, 4, "(they are kept aside). Restore now?  Enter"), text(4, 47, "Y/N", 0xCF),
                     entry(4, 51, yes, pic_text(1), UPPER | OVERWRITE, "BACKCONF")}};
  OpenScreen open(s);
  ACCEPT();
  return KEYCODE() != ESC && cp437_upper(yes.view()) == "Y";
}

// Where a restore goes and to which moment, asked after the backup is chosen: both blank is the
// backup restored over the books in use. False when the operator goes back.
const FieldTag kUntil{"until"}, kInto{"into"};
bool ask_moment_and_folder(std::string& until, std::string& into) {
  Text<19> moment;
  Text<72> folder;
  moment = "";
  folder = "";
  Screen s{.row = 9, .col = 3, .height = 8, .width = 76, .colour = 0x3F, .help = "BACKUNTL",
           .items = {box(1, 1, 8, 76, DOUBLE),
                     text(2, 3, "The books as they stood at (blank: as the backup holds them):"),
                     entry(3, 3, moment, pic_text(19), 0, "BACKUNTL").named(kUntil),
                     text(3, 24, "YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS"),
                     text(4, 3, "Into the folder (blank: the books in use; for a moment, a new one):"),
                     entry(5, 3, folder, pic_text(72), 0, "BACKINTO").named(kInto),
                     text(7, 3, "Enter", 0x3E), text(7, 9, "- Go on"), text(7, 20, "Esc", 0x3E), text(7, 24, "- Back")}};
  OpenScreen open(s);
  SELECT(kUntil);
  for (;;) {
    ACCEPT();
    if (KEYCODE() == ESC) return false;
    until = std::string(trim(moment.view()));
    std::string parsed;
    // Checked as soon as the operator leaves the field, before he goes on to the folder. `parsed`
    // is dropped, since restore_until parses the text again. A blank moment passes and means the
    // books as the backup holds them.
    if (field_is(kUntil) && !until.empty() && !backup::parse_moment(until, parsed)) {
      answer({"\"" + until + "\" is not a moment: type YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS."}, false);
      SELECT(kUntil);
      continue;
    }
    // Only Enter on the folder field ends the questions; from the moment field the loop goes back
    // to ACCEPT.
    if (field_is(kInto)) break;
  }
  into = cp437_to_utf8(std::string(trim(folder.view())));
  return true;
}

// The reason comes first, then the stations that have the books open, then the findings, so that
// the reason survives when `cut` shortens a long list.
std::vector<std::string> refusal(const std::string& why, const std::vector<files::StationEntry>& stations,
                                 const std::vector<std::string>& findings) {
  std::vector<std::string> lines = {why};
  for (const files::StationEntry& e : stations) lines.push_back("  " + e.describe());
  if (!stations.empty()) lines.push_back("End Tillmora on every station, then try again.");
  lines.insert(lines.end(), findings.begin(), findings.end());
  return lines;
}

void restore_to_moment(const std::string& chosen, const std::string& books, const std::string& until,
                       const std::string& into) {
  backup::PointInTimeResult r;
  {
    ProgressWindow w("Restoring the books of the moment...");
    r = backup::restore_until(chosen, books, until, into, w.progress());
  }
  if (!r.ok) return answer(refusal(r.why, r.stations, r.findings), false);
  // r.moment is shown and not the typed text, for the two can differ: 17:30 is taken as 17:30:59,
  // and for a folder other than the books in use a moment not yet past is brought back to the last
  // full second.
  std::vector<std::string> lines = {"The books as they stood at " + r.moment + " are restored into", "  " + r.into,
                                    "The backup and " + std::to_string(r.entries) + " changes of the journal after it."};
  if (!r.replaced.empty()) lines.push_back("The books replaced are kept in " + r.replaced);
  // The restore has succeeded by now, and books that disagree do not undo it. The findings are
  // shown in the warning colours, and the new books stay where they are.
  if (r.books.empty()) {
    lines.push_back("THE BOOKS AGREE.");
  } else {
    lines.push_back("THE BOOKS DISAGREE:");
    lines.insert(lines.end(), r.books.begin(), r.books.end());
  }
  lines.push_back("Start Tillmora in that folder to look at them.");
  answer(lines, r.books.empty());
}

// False also when either folder does not exist, so a folder still to be made never counts as the
// books in use.
bool same_folder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

void do_restore(const std::string& books, std::string& place) {
  const std::string chosen = choose_backup(place, "Restore a backup from (or the backup itself):");
  std::string until, into;
  if (chosen.empty() || !ask_moment_and_folder(until, into)) return;
  // A blank folder means the books in use only when the moment is blank too; with a moment,
  // restore_until makes a new folder beside them. Naming the data directory itself replaces the
  // books in both cases, and so asks for the confirmation.
  const bool over_books = until.empty() ? into.empty() || same_folder(into, books) : same_folder(into, books);
  if (over_books && !confirm_restore(chosen)) return;
  if (!until.empty()) return restore_to_moment(chosen, books, until, into);
  const std::string target = into.empty() ? books : into;
  backup::RestoreResult r;
  {
    ProgressWindow w("Restoring the books...");
    std::error_code ec;
    // The folder has to exist before the restore, which refuses one that it cannot list. `made` is
    // true only when it was created here, so a failed restore removes its own new folder and
    // leaves one that was there before.
    const bool made = !fs::exists(target, ec) && fs::create_directories(target, ec);
    r = backup::restore_backup(chosen, target, w.progress());
    if (made && !r.ok) fs::remove_all(target, ec);
  }
  if (!r.ok) return answer(refusal(r.why, r.stations, r.findings), false);
  std::vector<std::string> lines = {"The books are restored from " + chosen + "."};
  if (!over_books) lines.push_back("They are in " + target + ".");
  if (!r.replaced.empty()) lines.push_back("The books replaced are kept in " + r.replaced);
  lines.push_back(over_books ? "Start Tillmora again to work on them." : "Start Tillmora in that folder to look at them.");
  answer(lines, true);
}

// Asks for the day before which the journal's entries go into the backup; false on Esc.
bool ask_archive_date(std::string& date) {
  Text<10> typed;
  typed = "";
  Screen s{.row = 9, .col = 3, .height = 6, .width = 76, .colour = 0x3F, .help = "BACKARCH",
           .items = {box(1, 1, 6, 76, DOUBLE),
                     text(2, 3, "Archive the journal's changes dated before the day (YYYY-MM-DD):"),
                     entry(3, 3, typed, pic_text(10), 0, "BACKARCH"),
                     text(4, 3, "They are kept in a backup made now; every station must have ended."),
                     text(5, 3, "Enter", 0x3E), text(5, 9, "- Go on"), text(5, 20, "Esc", 0x3E), text(5, 24, "- Back")}};
  OpenScreen open(s);
  ACCEPT();
  // Written even on Esc, so the caller may use `date` only when the answer is true. The form of
  // the day is not checked here.
  date = std::string(trim(typed.view()));
  return KEYCODE() != ESC && !date.empty();
}

void do_archive(const std::string& books, std::string& place) {
  std::string date;
  if (!ask_archive_date(date)) return;
  // A copy again: going back at this prompt leaves the remembered place alone.
  std::string target = place;
  if (!ask_place("Back the books up, with the whole journal, to:", target)) return;
  backup::ArchiveResult r;
  {
    ProgressWindow w("Backing up and archiving the journal...");
    r = backup::archive_journals(books, date, target, w.progress());
  }
  if (!backup::is_archive_name(target)) place = target;
  if (!r.ok) return answer(refusal(r.why, r.stations, r.findings), false);
  std::vector<std::string> lines = {"The journal's changes dated before " + date + " are kept in the backup", "  " + r.backup};
  // Each line gives the first and last entry number that went into the backup for that journal, as
  // in "entries 1 to 250".
  for (const backup::FileArchived& f : r.archived)
    lines.push_back("  " + f.name + ": entries " + std::to_string(f.from) + " to " + std::to_string(f.through));
  lines.push_back(std::to_string(r.archived.size()) + " journals archived.");
  answer(lines, true);
}

}  // namespace

void ZEZUZUZI(const std::string& default_place) {
  std::error_code ec;
  // Taken once, at the start: the books are those of the folder the program runs in, for every
  // task of the loop.
  const std::string books = fs::current_path(ec).string();
  std::string place = default_place;
  HELP("POS.HLP");
  SET_COLOURS(0x07, 0x00);
  BLANK();
  SET_COLOURS();
  for (;;) {
    // Built anew on each round, because the task before may have changed `place`, which the screen
    // shows.
    Screen s = main_screen(books, place);
    OpenScreen open(s);
    SETCURSOR();
    SELECT(kMenu);
    ACCEPT();
    // Leaving the menu for the entry before it ends the program's loop just as Esc does.
    if (!field_is(kMenu) || KEYCODE() == ESC) return;
    switch (CHOICE()) {
      case BACK_UP: do_backup(books, place); break;
      case LIST: do_list(place); break;
      case VERIFY: do_verify(place); break;
      case RESTORE: do_restore(books, place); break;
      case ARCHIVE: do_archive(books, place); break;
      // Quit arrives here, having no case of its own.
      default: return;
    }
  }
}

}  // namespace tillmora
