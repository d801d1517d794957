#pragma once

// What the main window needs to know of the application object, which
// creates it: the application implements this, so the windows never reach
// up into the start-up code.
class spAppLink {
  public:
    // /Settings/FirstRun as it was when the program started.
    virtual bool IsFirstRun() const = 0;
    // The session's log-off query has been accepted: the quit is under way.
    virtual bool IsLogoffAccepted() const = 0;

  protected:
    ~spAppLink() = default;
};

// The running application's link; none when the application object does
// not provide one (the windows driven by a test of their own).
const spAppLink* GetAppLink();
