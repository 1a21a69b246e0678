#pragma once

// The "module_center" page: every module that is not a core module and not hidden, as a grid of
// tiles (4 columns from 1100 px, 3 from 720, else 2). An enabled tile selects its module in the
// shell (recorded in the history); a locked tile only shows "暂无权限，请联系企业管理员。".
//
// Inputs: setInputs(every resolved module in table order, the shell controller's select);
// the shell's toast host at construction.

#include "core/modules/app_module.h"
#include "core/workspace_pages/module_centre_tiles.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace taliro::ui {
class ToastHost;
}

namespace taliro::shell {

class PageFrame;

// Selects a module in the shell; `replace` false records the current module in the history.
using SelectModuleOp = std::function<void(const QString& moduleId, bool replace)>;

class ModuleTileButton : public QAbstractButton
{
    Q_OBJECT
public:
    ModuleTileButton(workspace_pages::ModuleTile tile, QWidget* parent);
    const workspace_pages::ModuleTile& tile() const { return m_tile; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    workspace_pages::ModuleTile m_tile;
};

// Lays its tiles out in the module centre's columns; its height follows its width.
class ModuleTileGrid : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    static constexpr int kMargin = 20;
    static constexpr int kGap = 14;
    static constexpr double kAspect = 1.55;

    void setTiles(const std::vector<ModuleTileButton*>& tiles);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width and height of one tile at the grid width `width`.
    static QSizeF tileSize(int width);
    void place();
    std::vector<ModuleTileButton*> m_tiles;
};

// "module_center"
struct ModuleCenterInputs
{
    std::vector<ResolvedAppModule> modules;
    SelectModuleOp onSelect;
};

class ModuleCenterWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleCenterWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(const std::vector<ResolvedAppModule>& modules, SelectModuleOp onSelect);
    void setInputs(const ModuleCenterInputs& inputs) { setInputs(inputs.modules, inputs.onSelect); }

    PageFrame* frame() const { return m_frame; }
    ModuleTileGrid* grid() const { return m_grid; }
    std::vector<ModuleTileButton*> tiles() const { return m_buttons; }

private:
    void tapped(const workspace_pages::ModuleTile& tile);

    ui::ToastHost* m_toast;
    SelectModuleOp m_onSelect;
    std::vector<workspace_pages::ModuleTile> m_tiles;
    std::vector<ModuleTileButton*> m_buttons;
    PageFrame* m_frame;
    ModuleTileGrid* m_grid;
};

}  // namespace taliro::shell
