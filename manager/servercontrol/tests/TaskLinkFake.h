#pragma once
// A scripted server link for the transfer and transcode managers, and a tap
// on a module's file queue that keeps the queued commands instead of running
// them, so that a test runs each one itself, in order, on its own thread.

#include "Cmd.h"
#include "ServerCtrlModule.h"
#include "ServerTaskLink.h"
#include "SvrTaskDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeTaskLink : public ServerTaskLink
{
public:
    struct TransferCall
    {
        XAVCServer::TransferEndpoint source;
        XAVCServer::TransferEndpoint destination;
        std::string sourceName() const { return source.fileName; }
        std::string destinationName() const { return destination.fileName; }
    };
    struct Answer
    {
        int result = 0;
        XAVCServer::TransferIds ids;
    };
    struct ProgressAnswer
    {
        bool ok = true;
        int32_t value = -1;   // -1 with ok clear: no answer at all
    };

    // Transfer starts are answered in order; with none left: 2 (failed).
    void answerTransfer(int result, int32_t id = -1, int32_t receiveSession = -1, int32_t sendSession = -1)
    {
        std::lock_guard<std::mutex> l(m_lock);
        Answer a;
        a.result = result;
        a.ids.id = id;
        a.ids.receiveSession = receiveSession;
        a.ids.sendSession = sendSession;
        m_answers.push_back(a);
    }
    // Runs inside a start, after the server's answer and before it returns.
    std::function<void(const XAVCServer::TransferIds&)> onTransferStarted;
    void setProgress(const std::string& name, int32_t value)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_progress[name] = value;
    }

    // Transcode starts answer 0 unless told otherwise; onTranscodeStart runs
    // for an accepted one (the server making the file).
    void answerTranscodeStart(int32_t result)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_startAnswers.push_back(result);
    }
    std::function<void(uint32_t fileId, const std::string& name)> onTranscodeStart;
    void answerTranscodeProgress(bool ok, int32_t value)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_transcodeProgress.push_back({ok, value});
    }

    std::vector<TransferCall> transfers() const { return copy(m_transfers); }
    std::vector<std::string> progressAsked() const { return copy(m_progressAsked); }
    std::vector<int32_t> aborts() const { return copy(m_aborts); }
    std::vector<std::string> transcodeStarts() const { return copy(m_transcodeStarts); }
    std::vector<uint32_t> transcodeAborts() const { return copy(m_transcodeAborts); }

    XAVCServer::OPER_STATUS FileTransferWithCallback(const XAVCServer::TransferEndpoint& source,
                                                     const XAVCServer::TransferEndpoint& destination,
                                                     XAVCServer::TransferIds& ids) override
    {
        Answer a;
        a.result = 2;
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_transfers.push_back({source, destination});
            if (!m_answers.empty()) {
                a = m_answers.front();
                m_answers.pop_front();
            }
        }
        if (a.result == 0)
            ids = a.ids;
        if (a.result == 0 && onTransferStarted)
            onTransferStarted(ids);
        return a.result;
    }
    int32_t GetTransferProgress(int32_t, const std::string& fileName) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_progressAsked.push_back(fileName);
        auto it = m_progress.find(fileName);
        return it == m_progress.end() ? 0 : it->second;
    }
    bool AbortTransfer(int32_t dataSession) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_aborts.push_back(dataSession);
        return true;
    }
    int32_t FileTranscodeStart(uint32_t fileId, const std::string& transcodeName) override
    {
        int32_t r = 0;
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_transcodeStarts.push_back(transcodeName);
            if (!m_startAnswers.empty()) {
                r = m_startAnswers.front();
                m_startAnswers.pop_front();
            }
        }
        if (r == 0 && onTranscodeStart)
            onTranscodeStart(fileId, transcodeName);
        return r;
    }
    bool FileTranscodeAbort(uint32_t fileId) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_transcodeAborts.push_back(fileId);
        return true;
    }
    bool FileTranscodeProgress(uint32_t, int32_t& progress) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        ProgressAnswer a;
        a.ok = false;
        if (!m_transcodeProgress.empty()) {
            a = m_transcodeProgress.front();
            m_transcodeProgress.pop_front();
        }
        if (a.ok || a.value != -1)
            progress = a.value;
        return a.ok;
    }

private:
    template <class T>
    T copy(const T& v) const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return v;
    }

    mutable std::mutex m_lock;
    std::deque<Answer> m_answers;
    std::map<std::string, int32_t> m_progress;
    std::deque<int32_t> m_startAnswers;
    std::deque<ProgressAnswer> m_transcodeProgress;
    std::vector<TransferCall> m_transfers;
    std::vector<std::string> m_progressAsked;
    std::vector<int32_t> m_aborts;
    std::vector<std::string> m_transcodeStarts;
    std::vector<uint32_t> m_transcodeAborts;
};

// One command as queued: its kind, integers, texts and flags.
struct QueuedCmd
{
    int kind = -1;
    QVector<qint32> ints;
    QStringList texts;
    QVector<bool> flags;
    CmdParam param() const
    {
        CmdParam p;
        p.ints = ints;
        p.texts = texts;
        p.flags = flags;
        return p;
    }
    bool operator==(const QueuedCmd& o) const { return kind == o.kind && ints == o.ints; }
};

class CmdTap
{
public:
    explicit CmdTap(ServerCtrlModule& module) : m_module(module)
    {
        module.dispatcher().setOperationHook([this](const Cmd& c) { record(c); });
        module.dispatcher().procThread(2).startProc();
    }
    ~CmdTap() { m_module.dispatcher().stopThreads(); }

    // The commands queued since the last call, in order: a marker goes
    // behind them and everything before it has been seen once it arrives.
    std::vector<QueuedCmd> take()
    {
        const QString mark = QStringLiteral("tap-%1").arg(++m_marks);
        CmdParam p;
        p.texts = QStringList{mark, QString()};
        m_module.dispatcher().addCmd(Cmd(&m_module, Cmd::CmdTransferExtraNotify, p));
        std::unique_lock<std::mutex> l(m_lock);
        std::vector<QueuedCmd> out;
        if (!m_cv.wait_for(l, std::chrono::seconds(10), [&] {
                for (const QueuedCmd& c : m_seen)
                    if (c.texts.value(0) == mark)
                        return true;
                return false;
            }))
            return out;
        for (const QueuedCmd& c : m_seen) {
            if (c.texts.value(0) == mark)
                break;
            out.push_back(c);
        }
        m_seen.clear();
        return out;
    }
    // Runs a queued command on the calling thread, as the queue would.
    void run(const QueuedCmd& c) { m_module.runTaskCommand(c.kind, c.param()); }

    static QueuedCmd cmd(int kind, qint32 taskId)
    {
        QueuedCmd c;
        c.kind = kind;
        c.ints = {taskId};
        return c;
    }

private:
    void record(const Cmd& c)
    {
        QueuedCmd q;
        q.kind = c.kind();
        q.ints = c.param().ints;
        q.texts = c.param().texts;
        q.flags = c.param().flags;
        std::lock_guard<std::mutex> l(m_lock);
        m_seen.push_back(q);
        m_cv.notify_all();
    }

    ServerCtrlModule& m_module;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<QueuedCmd> m_seen;
    int m_marks = 0;
};

inline std::ostream& operator<<(std::ostream& os, const QueuedCmd& c)
{
    os << Cmd::kindName(c.kind).toStdString();
    for (qint32 i : c.ints)
        os << " " << i;
    for (const QString& t : c.texts)
        os << " '" << t.toStdString() << "'";
    return os;
}
