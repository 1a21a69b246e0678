#pragma once

// The left column of the architecture canvas: the note on the canvas's own data, the three
// create entries (headquarters position, department, position), the meaning of the four ports
// and how to connect two positions.

#include <QFrame>

class QPushButton;

namespace taliro::enterprise {

class ArchitectureToolPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ArchitectureToolPanel(QWidget* parent = nullptr);

    QPushButton* headquartersEntry() const { return m_headquarters; }
    QPushButton* departmentEntry() const { return m_department; }
    QPushButton* positionEntry() const { return m_position; }

Q_SIGNALS:
    void createHeadquartersRequested();
    void createDepartmentRequested();
    void createPositionRequested();

private:
    QPushButton* m_headquarters = nullptr;
    QPushButton* m_department = nullptr;
    QPushButton* m_position = nullptr;
};

}  // namespace taliro::enterprise
