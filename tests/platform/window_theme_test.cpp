// SPDX-License-Identifier: Apache-2.0
// What GTK draws of a window itself, its titlebar where it draws one (Wayland)
// and its background, is in the theme's dark variant, like the app's screen.

#include "platform/view_impl.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace {

// Renders a shown window to pixels and checks that sampled points are dark. The test waits for a
// frame first, then renderToplevel turns the widget into a render node, has the window's own
// renderer make a texture of it and downloads that into a Picture. findHeaderBar searches the same
// widget tree for a titlebar, and its point is sampled only if one exists. Widget coordinates
// serve directly as pixel positions because one widget unit is one pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;  // cairo's ARGB32 in memory order: B, G, R, A
    double luminance(double x, double y) const {
        // Fractions are dropped before indexing, so (180, 480) in a picture 360 wide reads byte
        // (480 * 360 + 180) * 4 = 691920. Both coordinates must lie inside the picture.
        const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
        return (0.2126 * bytes[at + 2] + 0.7152 * bytes[at + 1] + 0.0722 * bytes[at]) / 255.0;
    }
};

// The whole toplevel as GTK draws it, decorations included, at scale 1.
Picture renderToplevel(GtkWidget* toplevel) {
    Picture picture;
    picture.width = gtk_widget_get_width(toplevel);
    picture.height = gtk_widget_get_height(toplevel);
    GdkPaintable* paintable = gtk_widget_paintable_new(toplevel);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, picture.width, picture.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // A widget that draws nothing gives no node; the empty Picture then fails the test's width
    // check before any pixel is read.
    if (!node) return {};
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(picture.width),
                                                        static_cast<float>(picture.height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(toplevel)), node, &viewport);
    gsk_render_node_unref(node);
    // The texture's own size sets the buffer and the stride, so the download fits even if it
    // differs from the widget's.
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.bytes.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    gdk_texture_download(texture, picture.bytes.data(), static_cast<gsize>(picture.width) * 4);
    g_object_unref(texture);
    return picture;
}

GtkWidget* findHeaderBar(GtkWidget* widget) {
    if (GTK_IS_HEADER_BAR(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findHeaderBar(child)) return found;
    return nullptr;
}

TEST(WindowTheme, GtkDrawsTheTitlebarAndBackgroundDark) {
    platform::testing::initialize();
    platform::Window window(platform::Rect{{0, 0}, {360, 640}});
    window.makeKeyAndVisible();
    ASSERT_TRUE(platform::testing::waitForFrame(window));
    GtkWidget* toplevel = GTK_WIDGET(platform::gtkWindowOf(window));
    const Picture picture = renderToplevel(toplevel);
    ASSERT_GT(picture.width, 0);

    EXPECT_LT(picture.luminance(picture.width / 2.0, picture.height * 0.75), 0.3) << "window background";
    if (GtkWidget* header = findHeaderBar(toplevel)) {
        graphene_rect_t bar;
        ASSERT_TRUE(gtk_widget_compute_bounds(header, toplevel, &bar));
        EXPECT_LT(picture.luminance(bar.origin.x + bar.size.width / 2, bar.origin.y + bar.size.height / 2), 0.3)
            << "titlebar";
    }
}

}  // namespace
