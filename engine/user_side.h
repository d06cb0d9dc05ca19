#pragma once
// The user side as the engine sees it, the engine's only way to the user: the window services,
// the progress screen, the window procedures, and the console that reports are echoed on.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Text the user typed, as bytes. A list shows each row as UTF-8 when the row is valid UTF-8 and
// as Latin-1 otherwise, so a row is searched for the word in the encoding it is shown in.
// `bytes` is the word as the list is shown as a whole (Latin-1 once a row is), with '?' for a
// character those bytes cannot hold: it is the search word the report prints. `utf8` and
// `latin1` are the word for rows shown each way; empty when the word has no form there.
struct TypedText {
  std::string bytes;
  std::optional<std::string> utf8;
  std::optional<std::string> latin1;
};

// The window services, the progress screen and the window procedures. Each call returns only
// when what it shows has been dismissed or closed.
class UserSide {
 public:
  virtual ~UserSide() = default;
  virtual void HIDETHISWINDOW() = 0;
  virtual void SHOWTHISWINDOW() = 0;
  virtual void RELEASETHISWINDOW() = 0;
  virtual void SHOWMESSAGE(const std::string& text) = 0;
  virtual TypedText SEARCHBOXTEXT() = 0;
  virtual void EDITFILEWAIT(const std::string& commandLine) = 0;
  virtual void PROGRESSFILESEARCH() = 0;
  virtual void DBFVEWERCLAWHS() = 0;
  virtual void WINPROCWDOCLAWSYMLISHS() = 0;
  virtual void WINPROCWDOHELPEDVIEWHEADHSCLAWS() = 0;
};

// Where every byte the report writer emits is echoed: the console window.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace engine
