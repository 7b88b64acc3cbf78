// SPDX-License-Identifier: GPL-3.0-or-later
// A small window that starts a drag of the file named on its command line when pressed: as
// text/uri-list, as a file manager does, or with "data" as the file's bytes under TYPE, as a
// browser drags a picture. Usage: skp-e2e-dragsource FILE X Y [data TYPE]
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source : public QWidget
{
public:
    Source(QString path, QString dataType) : m_path(std::move(path)), m_dataType(std::move(dataType))
    {
        setWindowTitle(QStringLiteral("drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        if (m_dataType.isEmpty()) {
            data->setUrls({QUrl::fromLocalFile(m_path)});
        } else {
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly))
                data->setData(m_dataType, file.readAll());
        }
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QString m_path;
    QString m_dataType;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const bool asData = argc >= 6 && QByteArray(argv[4]) == "data";
    Source source(QString::fromLocal8Bit(argv[1]), asData ? QString::fromLatin1(argv[5]) : QString());
    source.setGeometry(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(), 120, 120);
    source.show();
    return app.exec();
}
