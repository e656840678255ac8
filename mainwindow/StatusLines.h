#pragma once

class CHelloWorldDlg;

// The main window's two status lines and the "Support us" link: the Skype user's handle and
// status icon, or "Searching for Skype" as a link to the issue page until Skype is reached; and
// the recording status below it.
class StatusLines {
public:
    explicit StatusLines(CHelloWorldDlg& window);

    // The status icon of the status line for a UserStatusCode.
    static int statusIconFor(int userStatusCode);

    void setUpStatusLine();
    void setUpSupportLink();
    void showWaitingForSkype();
    // What the Skype link's messages change.
    void OnLinkUserStatus(int userStatusCode);
    void OnLinkUserHandle();
    void OnLinkRefused();

private:
    CHelloWorldDlg& m_window;
};
