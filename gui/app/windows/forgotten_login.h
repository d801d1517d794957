#pragma once

#include <wx/string.h>

#include <optional>

// A remembered login that the login window took out of the settings because
// the user turned the choice to be remembered off, kept so that the user who
// turns it on again before leaving the window finds it as it was. It lives
// in memory only: it goes back where it came from or nowhere, and never
// reaches a log or trace line. The PIN is kept in its stored (protected)
// form, never as typed.
class spForgottenLogin {
  public:
    // Copies the remembered login before the window takes it out. Only a
    // login remembered as such (both save flags on) is kept, and none on a
    // computer other people use. A copy already kept stays: by then the
    // settings hold what is left after taking it.
    void Keep();
    // Writes the kept login back as it was (both save flags, the account
    // number and the stored PIN), then lets it go; nothing when none is kept.
    void PutBack();
    // Lets the kept login go without writing it back.
    void Drop();

  private:
    struct Login {
        wxString username;
        wxString stored_password;
    };
    std::optional<Login> m_login;
};
