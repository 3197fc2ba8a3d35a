#include "quotectl/ControlWindow.h"

bool ControlWindow::Create(Handler& handler)
{
    if (!m_posts.ok() || !m_timer.ok()) return false;
    m_posts.Open();
    m_handler = &handler;
    return true;
}

void ControlWindow::Destroy()
{
    m_posts.Close();
    m_timer.Stop();
    m_handler = nullptr;
}

bool ControlWindow::SetTimer(uint32_t id, int periodMs)
{
    if (!m_handler || !m_timer.Start(periodMs)) return false;
    m_timerId = id;
    return true;
}

void ControlWindow::KillTimer(uint32_t id)
{
    if (id == m_timerId) m_timer.Stop();
}

void ControlWindow::Pump()
{
    // A message posted while these run waits for the next pump, so a busy
    // poster cannot hold the host here.
    for (size_t waiting = m_posts.Acknowledge(); waiting > 0 && m_handler; --waiting) {
        uint32_t message;
        if (!m_posts.Take(message)) break;
        m_handler->OnMessage(message);
    }
    if (m_handler && m_timer.TakeTick()) m_handler->OnTimer(m_timerId);
}
