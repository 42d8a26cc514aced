#pragma once
// Pop-up menus on screen: each open level of a TPopupMenu is a borderless SDL window painted
// through the cairo canvas; the mouse and keys work it as they would a desktop context menu.
#include <memory>
#include <vector>

#include <SDL.h>

#include "vcl/Menus.h"

typedef struct _cairo_surface cairo_surface_t;

class TSdlPopupMenu {
public:
    TSdlPopupMenu();
    ~TSdlPopupMenu();
    TSdlPopupMenu(const TSdlPopupMenu&) = delete;
    TSdlPopupMenu& operator=(const TSdlPopupMenu&) = delete;

    // Opens `menu` with its top-left corner at a screen point (moved to stay on the screen).
    void Open(TPopupMenu* menu, TPoint screenPos, TSize screen);
    // Screen pixels per design pixel (the backend's scale).
    void SetScale(double scale) { m_scale = scale; }
    void Close();
    bool IsOpen() const { return !m_levels.empty(); }
    // Closes the windows when the menu was closed (or freed) by someone else; paints what changed.
    void Sync();
    // Takes the events that belong to an open menu: its windows' mouse events, every key, and a
    // press anywhere else (which closes the menu and goes no further). True when taken.
    bool HandleEvent(const SDL_Event& e);

    // Window ids of the open levels, outermost first (tests).
    std::vector<uint32_t> WindowIds() const;
    // The rectangle of a visible item in its level's window, empty when it is not shown.
    TRect ItemRect(const TMenuItem* item) const;

private:
    struct Slot {
        TMenuItem* item;
        TRect rect;
    };
    struct Level {
        TMenuItem* parent{nullptr};
        SDL_Window* window{nullptr};
        uint32_t id{0};
        cairo_surface_t* back{nullptr};
        std::vector<Slot> slots;
        TSize size;
        TPoint origin; // screen
        int hot{-1};
        bool dirty{true};
    };
    class Watcher;

    void OpenLevel(TMenuItem* parent, TPoint screenPos);
    void CloseLevelsAfter(size_t index);
    // Closes every level and gives the keyboard back to the window that had it at Open.
    void CloseAll();
    void Paint(Level& level);
    Level* FindLevel(uint32_t id, size_t* index = nullptr);
    void SetHot(size_t levelIndex, int slot);
    // Runs the item after the menu has closed.
    void Choose(TMenuItem* item);
    void MoveHot(Level& level, int direction);

    TPopupMenu* m_menu{nullptr};
    std::unique_ptr<Watcher> m_watcher;
    std::vector<Level> m_levels;
    TSize m_screen;
    double m_scale{1.0};
    uint32_t m_keyboardOwner{0}; // SDL window id
};
