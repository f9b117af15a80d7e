/*
 * Makes the scene classes known to ObjectTypeDB at startup and plugs the text, image, font and WAV
 * formats into the resource loader and saver; the second function undoes the plugging at shutdown.
 * The format objects are owned here through static pointers, which link the two functions.
 * Registration is expected once before each unregistration, because a second run would overwrite
 * the pointers and lose the objects they held.
 */
#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/io/resource_loader.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/sample_player_2d.h"
#include "scene/audio/stream_player.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/tween.h"
#include "scene/io/image_packers.h"
#include "scene/main/http_request.h"
#include "scene/io/resource_format_image.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/canvas_layer.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/misc_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/texture.h"
#include "scene/resources/world_2d.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/audio_stream.h"
#include "scene/resources/sample.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/shape_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/container.h"
#include "scene/gui/control.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/label.h"
#include "scene/gui/button.h"
#include "scene/gui/link_button.h"
#include "scene/gui/texture_rect.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/option_button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/item_list.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/popup.h"
#include "scene/gui/tooltip.h"
#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/spatial.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/style_box.h"
#include "scene/resources/world.h"
#include "scene/resources/theme.h"

// Each pointer is null except between registration and unregistration. The loader and saver lists
// refer to these same objects, so an object has to leave its list before it is deleted.
static ResourceFormatLoaderText *resource_loader_text = nullptr;
static ResourceFormatSaverText *resource_saver_text = nullptr;
static ResourceFormatLoaderImageTexture *image_texture_loader = nullptr;
static ResourceFormatLoaderDynamicFont *resource_loader_dynamic_font = nullptr;
static ResourceFormatLoaderWAV *resource_loader_wav = nullptr;

// The scene classes register here as they are added to the engine.
void register_scene_types() {
	OS::get_singleton()->yield_hook();

	Node::init_node_hrcr();

	// The default has to exist before the property info describes it. The stored number is an
	// index into the hint's names: 0 is None, 1 Space, 2 Underscore and 3 Dash, so reordering the
	// names would change the meaning of saved projects.
	GLOBAL_DEF("node/name_num_separator", 0);
	Globals::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));

	// register_type makes a class known by name and lets it be created by that name, which is how
	// a saved scene gets its nodes back. Renaming or removing an entry therefore breaks scenes
	// that use it.
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<InstancePlaceholder>();
	ObjectTypeDB::register_type<Timer>();
	ObjectTypeDB::register_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	// A step of its own, which register_type does not perform for the class. Sample further down
	// does the same.
	PackedScene::register_custom_data_to_otdb();

	// Text resources and scenes: the text loader is asked first.
	resource_loader_text = memnew(ResourceFormatLoaderText);
	// The true argument puts this loader at the front of the list. The other loaders below are
	// added without it, so they do not move ahead of it.
	ResourceLoader::add_resource_format_loader(resource_loader_text, true);
	resource_saver_text = memnew(ResourceFormatSaverText);
	ResourceSaver::add_resource_format_saver(resource_saver_text);
	// Paired with ImagePackers::uninstall() in unregister_scene_types, so a change to one side
	// needs a look at the other.
	ImagePackers::install();
	ObjectTypeDB::register_type<Viewport>();

	// register_virtual_type is for bases that scripts and scenes may refer to but not create.
	// Texture can be named as a type, while an object has to be one of its concrete kinds, such as
	// ImageTexture or AtlasTexture.
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_type<AtlasTexture>();
	ObjectTypeDB::register_type<World2D>();
	ObjectTypeDB::register_type<World>();
	ObjectTypeDB::register_type<Mesh>();
	ObjectTypeDB::register_type<Spatial>();
	// The two abstract bases come before MeshInstance and the lights. A new 3D class belongs after
	// its own base, which keeps the list readable from general to special.
	ObjectTypeDB::register_virtual_type<VisualInstance>();
	ObjectTypeDB::register_virtual_type<GeometryInstance>();
	ObjectTypeDB::register_type<MeshInstance>();
	ObjectTypeDB::register_type<Camera>();
	ObjectTypeDB::register_virtual_type<Light>();
	ObjectTypeDB::register_type<DirectionalLight>();
	ObjectTypeDB::register_type<OmniLight>();
	ObjectTypeDB::register_type<SpotLight>();
	ObjectTypeDB::register_type<Room>();
	ObjectTypeDB::register_type<Portal>();
	ObjectTypeDB::register_type<CanvasItemShader>();
	ObjectTypeDB::register_type<CanvasItemMaterial>();
	// CanvasItem is the common base of Node2D and Control, which is why the viewport's hit test
	// can walk through mixed branches of both.
	ObjectTypeDB::register_virtual_type<CanvasItem>();
	ObjectTypeDB::register_type<Node2D>();
	ObjectTypeDB::register_type<CanvasLayer>();
	ObjectTypeDB::register_type<Sprite>();
	ObjectTypeDB::register_type<Camera2D>();
	ObjectTypeDB::register_type<SpriteFrames>();
	ObjectTypeDB::register_type<AnimatedSprite>();
	ObjectTypeDB::register_type<ParallaxBackground>();
	ObjectTypeDB::register_type<ParallaxLayer>();
	ObjectTypeDB::register_type<Position2D>();
	ObjectTypeDB::register_type<YSort>();
	ObjectTypeDB::register_type<Polygon2D>();
	ObjectTypeDB::register_type<VisibilityNotifier2D>();
	ObjectTypeDB::register_type<Light2D>();
	ObjectTypeDB::register_type<OccluderPolygon2D>();
	ObjectTypeDB::register_type<LightOccluder2D>();

	image_texture_loader = memnew(ResourceFormatLoaderImageTexture);
	ResourceLoader::add_resource_format_loader(image_texture_loader);
	// The viewport's input delivery looks up _input_event in ObjectTypeDB by the control's type
	// name, the same database that is filled here.
	ObjectTypeDB::register_type<Control>();
	ObjectTypeDB::register_type<Container>();
	ObjectTypeDB::register_virtual_type<BoxContainer>();
	ObjectTypeDB::register_type<HBoxContainer>();
	ObjectTypeDB::register_type<VBoxContainer>();
	ObjectTypeDB::register_type<GridContainer>();
	ObjectTypeDB::register_type<CenterContainer>();
	ObjectTypeDB::register_type<MarginContainer>();
	ObjectTypeDB::register_type<Panel>();
	ObjectTypeDB::register_type<PanelContainer>();
	ObjectTypeDB::register_type<Popup>();
	ObjectTypeDB::register_type<PopupPanel>();
	// The viewport creates these two itself when it shows a tooltip, and it casts its label back
	// to TooltipLabel to compare the text.
	ObjectTypeDB::register_type<TooltipPanel>();
	ObjectTypeDB::register_type<TooltipLabel>();
	ObjectTypeDB::register_type<Label>();
	// BaseButton cannot be created itself and only carries what the buttons share. Range, Slider
	// and ScrollBar below are registered as virtual for the same reason.
	ObjectTypeDB::register_virtual_type<BaseButton>();
	ObjectTypeDB::register_type<ButtonGroup>();
	ObjectTypeDB::register_type<Button>();
	ObjectTypeDB::register_type<CheckBox>();
	ObjectTypeDB::register_type<CheckButton>();
	ObjectTypeDB::register_type<LinkButton>();
	ObjectTypeDB::register_type<TextureButton>();
	ObjectTypeDB::register_type<ColorRect>();
	ObjectTypeDB::register_type<TextureRect>();
	ObjectTypeDB::register_type<NinePatchRect>();
	ObjectTypeDB::register_virtual_type<Range>();
	ObjectTypeDB::register_type<ProgressBar>();
	ObjectTypeDB::register_virtual_type<Slider>();
	ObjectTypeDB::register_type<HSlider>();
	ObjectTypeDB::register_type<VSlider>();
	ObjectTypeDB::register_type<LineEdit>();
	ObjectTypeDB::register_virtual_type<ScrollBar>();
	ObjectTypeDB::register_type<HScrollBar>();
	ObjectTypeDB::register_type<VScrollBar>();
	ObjectTypeDB::register_type<ScrollContainer>();
	ObjectTypeDB::register_type<PopupMenu>();
	ObjectTypeDB::register_type<OptionButton>();
	ObjectTypeDB::register_type<WindowDialog>();
	ObjectTypeDB::register_type<AcceptDialog>();
	ObjectTypeDB::register_type<ConfirmationDialog>();
	ObjectTypeDB::register_type<TabContainer>();
	ObjectTypeDB::register_type<ItemList>();
	ObjectTypeDB::register_type<RichTextLabel>();
	ObjectTypeDB::register_virtual_type<StyleBox>();
	ObjectTypeDB::register_type<StyleBoxEmpty>();
	ObjectTypeDB::register_type<StyleBoxTexture>();
	ObjectTypeDB::register_type<StyleBoxFlat>();
	ObjectTypeDB::register_type<Theme>();

	// The main loop class is registered like the nodes although it is not one; it is the tree that
	// the nodes live in.
	ObjectTypeDB::register_type<SceneTree>();
	ObjectTypeDB::register_type<SceneTreeTimer>();
	ObjectTypeDB::register_type<HTTPRequest>();

	// The shapes are resources, not nodes. They are registered so that a collision shape saved in
	// a scene can get its shape back by class name.
	ObjectTypeDB::register_virtual_type<Shape2D>();
	ObjectTypeDB::register_type<LineShape2D>();
	ObjectTypeDB::register_type<RayShape2D>();
	ObjectTypeDB::register_type<SegmentShape2D>();
	ObjectTypeDB::register_type<CircleShape2D>();
	ObjectTypeDB::register_type<RectangleShape2D>();
	ObjectTypeDB::register_type<CapsuleShape2D>();
	ObjectTypeDB::register_type<ConvexPolygonShape2D>();
	ObjectTypeDB::register_type<ConcavePolygonShape2D>();

	// CollisionObject2D is the shared base of the physics bodies and Area2D, so it stands before
	// both. The bodies have a further virtual base of their own.
	ObjectTypeDB::register_virtual_type<CollisionObject2D>();
	ObjectTypeDB::register_type<CollisionShape2D>();
	ObjectTypeDB::register_type<CollisionPolygon2D>();
	ObjectTypeDB::register_virtual_type<PhysicsBody2D>();
	ObjectTypeDB::register_type<StaticBody2D>();
	ObjectTypeDB::register_type<RigidBody2D>();
	ObjectTypeDB::register_type<KinematicBody2D>();
	ObjectTypeDB::register_type<Physics2DTestMotionResult>();
	ObjectTypeDB::register_type<Area2D>();
	ObjectTypeDB::register_type<RayCast2D>();
	ObjectTypeDB::register_type<TileSet>();
	ObjectTypeDB::register_type<TileMap>();
	ObjectTypeDB::register_virtual_type<Joint2D>();
	ObjectTypeDB::register_type<PinJoint2D>();
	ObjectTypeDB::register_type<GrooveJoint2D>();
	ObjectTypeDB::register_type<DampedSpringJoint2D>();

	ObjectTypeDB::register_type<Sample>();
	Sample::register_custom_data_to_otdb();
	// The four stream classes are all virtual: they are interfaces, and a usable stream needs a
	// concrete class derived from them.
	ObjectTypeDB::register_virtual_type<AudioStream>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackFile>();
	ObjectTypeDB::register_virtual_type<AudioStreamFile>();
	ObjectTypeDB::register_type<SamplePlayer>();
	ObjectTypeDB::register_type<SamplePlayer2D>();
	ObjectTypeDB::register_type<StreamPlayer>();
	// The pointer is kept because removing the loader at shutdown needs the very object that was
	// added.
	resource_loader_wav = memnew(ResourceFormatLoaderWAV);
	ResourceLoader::add_resource_format_loader(resource_loader_wav);

	ObjectTypeDB::register_virtual_type<Font>();
	ObjectTypeDB::register_type<BitmapFont>();
	ObjectTypeDB::register_type<DynamicFontData>();
	ObjectTypeDB::register_type<DynamicFont>();
	ObjectTypeDB::register_type<Animation>();
	ObjectTypeDB::register_type<AnimationPlayer>();
	ObjectTypeDB::register_type<Tween>();
	// Added without the front flag, like the image and WAV loaders. A new loader needs the same
	// three parts: a static pointer, the creation and adding here, and a block in
	// unregister_scene_types.
	resource_loader_dynamic_font = memnew(ResourceFormatLoaderDynamicFont);
	ResourceLoader::add_resource_format_loader(resource_loader_dynamic_font);
}

void unregister_scene_types() {
	// The shared defaults of themes and fonts are dropped first, while the loaders and image
	// packers are still in place.
	Theme::cleanup_defaults();
	Font::clear_default();
	// Each block below follows the same order: take the object off the list, delete it, then clear
	// the pointer. Deleting first would leave the list with a dangling pointer for a moment. The
	// null test skips a format that was never registered, and clearing the pointer makes a
	// repeated call skip it too.
	if (resource_loader_dynamic_font) {
		ResourceLoader::remove_resource_format_loader(resource_loader_dynamic_font);
		memdelete(resource_loader_dynamic_font);
		resource_loader_dynamic_font = nullptr;
	}
	// Not guarded by a pointer as the blocks around it are, so it runs on each call.
	ImagePackers::uninstall();
	if (resource_loader_text) {
		ResourceLoader::remove_resource_format_loader(resource_loader_text);
		memdelete(resource_loader_text);
		resource_loader_text = nullptr;
	}
	// The saver is removed through ResourceSaver, not ResourceLoader, since the two keep separate
	// lists.
	if (resource_saver_text) {
		ResourceSaver::remove_resource_format_saver(resource_saver_text);
		memdelete(resource_saver_text);
		resource_saver_text = nullptr;
	}
	if (image_texture_loader) {
		ResourceLoader::remove_resource_format_loader(image_texture_loader);
		memdelete(image_texture_loader);
		image_texture_loader = nullptr;
	}
	if (resource_loader_wav) {
		ResourceLoader::remove_resource_format_loader(resource_loader_wav);
		memdelete(resource_loader_wav);
		resource_loader_wav = nullptr;
	}
}
