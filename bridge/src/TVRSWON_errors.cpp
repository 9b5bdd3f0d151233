// The geometry bridge's last-error text.
#include "TVRSWON.h"

CString TVRSWON::m_strLastError;

CString TVRSWON::GetLastErrorText()
{
    return m_strLastError;
}

void TVRSWON::SetLastErrorText(const CString& text)
{
    m_strLastError = text;
}
