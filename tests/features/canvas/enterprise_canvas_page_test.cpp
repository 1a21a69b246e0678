#include <QTest>
class EnterpriseCanvasPageTest : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(EnterpriseCanvasPageTest)
#include "enterprise_canvas_page_test.moc"
