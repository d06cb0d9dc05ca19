#pragma once
// The user side as the engine sees it, the engine's only way to the user: the window services,
// the progress screen, the window procedures, and the console that reports are echoed on.

#include <string>
#include <string_view>

namespace engine {

// Text the user typed, turned into bytes the way the list it is searched in was shown. A
// character those bytes cannot hold stands as '?' in `bytes`, for showing only, and `held` is
// false: no entry can hold such a word.
struct TypedText {
  std::string bytes;
  bool held = true;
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
