#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace app {

// The single-instance hand-over. The first instance listens on a local socket that only its
// user can reach, named from the program file and its process id. A second instance connects
// (which asks the first to bring its window forward) and, when it has arguments, sends its
// command-line text as UTF-16LE with a terminating zero.

// The socket's path: in $XDG_RUNTIME_DIR when there is one, else in the temporary folder, with
// the user id, the program file's name and a hash of its path, and the process id.
QString handOverName(const std::string& programFile, int pid);

class HandOverServer : public QObject {
    Q_OBJECT
public:
    // Called once per second start, after its connection has ended: with the command-line text
    // when one was sent, without one for a start that only brings the window forward.
    using Handler = std::function<void(const std::optional<std::u16string>& text)>;

    explicit HandOverServer(Handler handler, QObject* parent = nullptr);
    ~HandOverServer() override;

    bool listen(const QString& name);
    QString errorString() const;
    void close();

private:
    void accept();
    void receive(QLocalSocket* socket);
    void finish(QLocalSocket* socket);

    Handler handler_;
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, QByteArray> received_;
};

enum class HandOverResult { Delivered, FirstEnded };

// Connects to the first instance (pid `firstPid`, running `programFile`), trying again every
// 20 ms while the first instance still runs (it may not be listening yet), and sends `text`
// when there is one.
HandOverResult sendHandOver(const QString& name, int firstPid, const std::string& programFile,
                            const std::optional<std::u16string>& text);

// The wire form of a hand-over text: UTF-16LE with a terminating zero.
QByteArray encodeHandOver(const std::u16string& text);
// The text up to the first zero character; nullopt while no complete text has arrived.
std::optional<std::u16string> decodeHandOver(const QByteArray& bytes);

}  // namespace app
