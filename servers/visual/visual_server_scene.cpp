/*
 * Holds the 3D world behind handles and turns it into a render list for each camera. Bases carry
 * shared data; instances place a base in a scenario, whose octree reports through callbacks which
 * lights, rooms and portals touch what. Setters that alter bounds or placement only queue the
 * instance, and update_dirty_instances() applies the queue before a cull. render_camera() then
 * culls by frustum, walks rooms and portals, filters, sorts the lights and passes the list to the
 * rasterizer. Scratch arrays, the list and the render_pass stamps are reused from call to call.
 */
#include "servers/visual/visual_server_scene.h"

#include "core/globals.h"
#include "core/os/memory.h"

typedef VisualServer VS;

// Bounds this small on every axis are no bounds: the instance is not placed.
static const real_t EMPTY_AABB_SIZE = 0.00001f;
// Gives the flat opening some thickness along its local Z axis, half to each side: from -0.005 to
// 0.005.
static const real_t PORTAL_DEPTH = 0.01f;
// Portal walks visit at most this many portals per camera.
static const int MAX_PORTAL_WALK_STEPS = 4096;
// Clip planes a portal walk carries at most (the frustum's six, then the
// portals' edges; further edges are left out, which only widens the view).
static const int MAX_WALK_PLANES = 32;

// NaN is the one value that differs from itself, and infinity fails the 1e30 limits. Used on local
// boxes and again on world boxes, since a finite box can overflow under a large transform.
static bool _aabb_is_finite(const AABB &p_aabb) {
	const real_t v[6] = { p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z, p_aabb.size.x, p_aabb.size.y, p_aabb.size.z };
	for (int i = 0; i < 6; i++) {
		if (!(v[i] == v[i]) || v[i] > 1e30f || v[i] < -1e30f)
			return false;
	}
	return true;
}

// All three sides must be tiny, so a flat quad of 1 x 0 x 1 still has bounds and is placed.
static bool _aabb_is_empty(const AABB &p_aabb) {
	return p_aabb.size.x <= EMPTY_AABB_SIZE && p_aabb.size.y <= EMPTY_AABB_SIZE && p_aabb.size.z <= EMPTY_AABB_SIZE;
}

// --- Bases -------------------------------------------------------------------

VisualServerScene::Base *VisualServerScene::_get_base(RID p_base) const {
	// A handle does not tell its kind here, so the owners are asked one after the other. Callers
	// must expect nullptr for a handle that is not a base.
	if (Mesh *m = mesh_owner.getornull(p_base))
		return m;
	if (Light *l = light_owner.getornull(p_base))
		return l;
	if (Room *r = room_owner.getornull(p_base))
		return r;
	if (Portal *p = portal_owner.getornull(p_base))
		return p;
	return nullptr;
}

// Instances cache a box derived from their base, so a change in the base has to reach its users.
// The work itself waits for update_dirty_instances(); several changes before that cost one
// recompute.
void VisualServerScene::_queue_base_users(Base *p_base) {
	for (Set<Instance *>::Element *E = p_base->instances.front(); E; E = E->next())
		_queue_update(E->get(), true, false);
}

RID VisualServerScene::mesh_create() {
	Mesh *mesh = memnew(Mesh);
	// instance_set_base() copies this tag and switches on it, casting to Light on its word, so the
	// tag must match the class allocated here. The other create methods follow the same rule.
	mesh->type = VS::INSTANCE_MESH;
	return mesh_owner.make_rid(mesh);
}

void VisualServerScene::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	Mesh *mesh = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!mesh);
	// A refused box leaves the previous one in place and queues nothing.
	ERR_FAIL_COND(!_aabb_is_finite(p_aabb));
	mesh->aabb = p_aabb;
	_queue_base_users(mesh);
}

AABB VisualServerScene::mesh_get_custom_aabb(RID p_mesh) const {
	Mesh *mesh = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND_V(!mesh, AABB());
	return mesh->aabb;
}

RID VisualServerScene::light_create(VS::LightType p_type) {
	ERR_FAIL_INDEX_V(p_type, 3, RID());
	Light *light = memnew(Light);
	light->type = VS::INSTANCE_LIGHT;
	light->light_type = p_type;
	return light_owner.make_rid(light);
}

VS::LightType VisualServerScene::light_get_type(RID p_light) const {
	Light *light = light_owner.getornull(p_light);
	// An unknown handle also reads as LIGHT_OMNI, so the return value alone does not show the
	// failure.
	ERR_FAIL_COND_V(!light, VS::LIGHT_OMNI);
	return light->light_type;
}

void VisualServerScene::light_set_param(RID p_light, VS::LightParam p_param, float p_value) {
	Light *light = light_owner.getornull(p_light);
	ERR_FAIL_COND(!light);
	ERR_FAIL_INDEX(p_param, VS::LIGHT_PARAM_MAX);
	// False only for NaN. An infinite range passes, and the box made from it is then kept out of
	// the octree by the check in _update_instance().
	ERR_FAIL_COND(!(p_value == p_value));
	light->params[p_param] = p_value;
	// These two parameters shape the light's box in _update_instance_aabb(). The others leave the
	// box alone, so they are stored without an update.
	if (p_param == VS::LIGHT_PARAM_RANGE || p_param == VS::LIGHT_PARAM_SPOT_ANGLE)
		_queue_base_users(light);
}

float VisualServerScene::light_get_param(RID p_light, VS::LightParam p_param) const {
	Light *light = light_owner.getornull(p_light);
	ERR_FAIL_COND_V(!light, 0);
	ERR_FAIL_INDEX_V(p_param, VS::LIGHT_PARAM_MAX, 0);
	return light->params[p_param];
}

void VisualServerScene::light_set_shadow(RID p_light, bool p_enabled) {
	Light *light = light_owner.getornull(p_light);
	ERR_FAIL_COND(!light);
	light->shadow = p_enabled;
}

bool VisualServerScene::light_has_shadow(RID p_light) const {
	Light *light = light_owner.getornull(p_light);
	ERR_FAIL_COND_V(!light, false);
	return light->shadow;
}

RID VisualServerScene::room_create() {
	Room *room = memnew(Room);
	room->type = VS::INSTANCE_ROOM;
	return room_owner.make_rid(room);
}

void VisualServerScene::room_set_bounds(RID p_room, const Vector<Plane> &p_planes) {
	Room *room = room_owner.getornull(p_room);
	ERR_FAIL_COND(!room);
	room->planes = p_planes;
	// The bounds are those of the corners: the points where three planes
	// meet that lie behind all the others.
	AABB bounds;
	// The default box sits at the origin, and expanding it would pull the origin in: corners
	// between 5 and 6 would give 0 to 6. The first corner therefore starts a new box.
	bool first = true;
	const int n = p_planes.size();
	// Tries each triple of planes once. Six planes of a box make 20 triples; 8 meet in a corner
	// and the other 12 contain a parallel pair, for which there is no common point. The work grows
	// with the fourth power of the plane count.
	for (int i = 0; i < n; i++) {
		for (int j = i + 1; j < n; j++) {
			for (int k = j + 1; k < n; k++) {
				Vector3 p;
				if (!p_planes[i].intersect_3(p_planes[j], p_planes[k], &p))
					continue;
				bool inside = true;
				// A corner lies on three of these planes, where rounding can make the distance
				// slightly positive; the 0.001 keeps it from being thrown out by its own planes.
				for (int m = 0; m < n && inside; m++)
					inside = p_planes[m].distance_to(p) <= 0.001f;
				if (!inside)
					continue;
				if (first)
					bounds = AABB(p, Vector3());
				else
					bounds.expand_to(p);
				first = false;
			}
		}
	}
	// With fewer than three planes no corner is found and the box stays empty, so instances of the
	// room are not placed in the octree.
	room->bounds = bounds;
	_queue_base_users(room);
}

Vector<Plane> VisualServerScene::room_get_bounds(RID p_room) const {
	Room *room = room_owner.getornull(p_room);
	ERR_FAIL_COND_V(!room, Vector<Plane>());
	return room->planes;
}

RID VisualServerScene::portal_create() {
	Portal *portal = memnew(Portal);
	portal->type = VS::INSTANCE_PORTAL;
	return portal_owner.make_rid(portal);
}

void VisualServerScene::portal_set_shape(RID p_portal, const Vector<Point2> &p_shape) {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND(!portal);
	// The order of the points matters: _portal_walk() joins neighbours, and the last to the first,
	// into the edges of the opening.
	portal->shape = p_shape;
	_queue_base_users(portal);
}

Vector<Point2> VisualServerScene::portal_get_shape(RID p_portal) const {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND_V(!portal, Vector<Point2>());
	return portal->shape;
}

void VisualServerScene::portal_set_enabled(RID p_portal, bool p_enabled) {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND(!portal);
	// Nothing to queue: _portal_walk() reads the flag on each visit. A disabled portal keeps its
	// connection, so enabling it needs no new search.
	portal->enabled = p_enabled;
}

bool VisualServerScene::portal_is_enabled(RID p_portal) const {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND_V(!portal, false);
	return portal->enabled;
}

void VisualServerScene::portal_set_disable_distance(RID p_portal, float p_distance) {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND(!portal);
	portal->disable_distance = p_distance;
}

float VisualServerScene::portal_get_disable_distance(RID p_portal) const {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND_V(!portal, 0);
	return portal->disable_distance;
}

void VisualServerScene::portal_set_connect_range(RID p_portal, float p_range) {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND(!portal);
	portal->connect_range = p_range;
	// The range widens the portal's box, so the octree pairs may change with the next update. The
	// loop below already relinks among the candidates known now.
	_queue_base_users(portal);
	for (Set<Instance *>::Element *E = portal->instances.front(); E; E = E->next()) {
		if (E->get()->portal_info) {
			// Disconnecting comes first because _portal_attempt_connect() leaves a linked portal
			// alone, even when the new range no longer covers the distance.
			_portal_disconnect(E->get());
			_portal_attempt_connect(E->get());
		}
	}
}

float VisualServerScene::portal_get_connect_range(RID p_portal) const {
	Portal *portal = portal_owner.getornull(p_portal);
	ERR_FAIL_COND_V(!portal, 0);
	return portal->connect_range;
}

// --- Cameras and scenarios -------------------------------------------------

RID VisualServerScene::camera_create() {
	return camera_owner.make_rid(memnew(Camera));
}

void VisualServerScene::camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->type = Camera::PERSPECTIVE;
	camera->fov = p_fovy_degrees;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->type = Camera::ORTHOGONAL;
	camera->size = p_size;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_transform(RID p_camera, const Transform &p_transform) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	// Removes scale and shear, so that near, far and the cull distances stay in world units.
	camera->transform = p_transform.orthonormalized();
}

void VisualServerScene::camera_set_visible_layers(RID p_camera, uint32_t p_layers) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->visible_layers = p_layers;
}

uint32_t VisualServerScene::camera_get_visible_layers(RID p_camera) const {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND_V(!camera, 0);
	return camera->visible_layers;
}

void VisualServerScene::camera_set_environment(RID p_camera, RID p_env) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->env = p_env;
}

RID VisualServerScene::camera_get_environment(RID p_camera) const {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND_V(!camera, RID());
	return camera->env;
}

void VisualServerScene::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->vaspect = p_enable;
}

bool VisualServerScene::camera_is_using_vertical_aspect(RID p_camera) const {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND_V(!camera, false);
	return camera->vaspect;
}

RID VisualServerScene::scenario_create() {
	Scenario *scenario = memnew(Scenario);
	RID rid = scenario_owner.make_rid(scenario);
	// Instances hold a pointer to the scenario; this copy of the handle lets
	// instance_get_scenario() answer with an RID.
	scenario->self = rid;
	// The callbacks have no object of their own, so this travels along and comes back as p_self.
	// They have to be in place before the first instance enters the octree, or its pairs go
	// unrecorded.
	scenario->octree.set_pair_callback(_instance_pair, this);
	scenario->octree.set_unpair_callback(_instance_unpair, this);
	return rid;
}

void VisualServerScene::scenario_set_debug(RID p_scenario, VS::ScenarioDebugMode p_debug_mode) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->debug = p_debug_mode;
}

void VisualServerScene::scenario_set_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->environment = p_environment;
}

RID VisualServerScene::scenario_get_environment(RID p_scenario) const {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, RID());
	return scenario->environment;
}

void VisualServerScene::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->fallback_environment = p_environment;
}

// --- Pairing -----------------------------------------------------------------

void *VisualServerScene::_instance_pair(void *p_self, void *p_a, void *p_b) {
	// Counts on A being the side whose mask asked for the pair: a light, a portal or a room. B is
	// then geometry, or the second portal.
	VisualServerScene *self = (VisualServerScene *)p_self;
	Instance *A = (Instance *)p_a;
	Instance *B = (Instance *)p_b;
	if (A->base_type == VS::INSTANCE_LIGHT) {
		ERR_FAIL_COND_V(!B->is_geometry(), nullptr);
		A->light_info->geometries.insert(B);
		// A new caster makes the light's shadow stale, and lighting_dirty below makes
		// render_camera() rebuild the light list of B. Both are only flags, so many pairs in one
		// update cost one rebuild.
		A->light_info->shadow_dirty = true;
		B->lights.insert(A);
		B->lighting_dirty = true;
	} else if (A->base_type == VS::INSTANCE_PORTAL) {
		ERR_FAIL_COND_V(B->base_type != VS::INSTANCE_PORTAL, nullptr);
		// Recorded on both sides, since either portal may later be the one that searches for a
		// partner.
		A->portal_info->candidates.insert(B);
		B->portal_info->candidates.insert(A);
		self->_portal_attempt_connect(A);
	} else if (A->base_type == VS::INSTANCE_ROOM) {
		ERR_FAIL_COND_V(!B->is_geometry(), nullptr);
		A->room_info->owned.insert(B);
		B->paired_rooms.insert(A);
		self->_validate_auto_room(B);
	} else {
		ERR_FAIL_COND_V(A->base_type != VS::INSTANCE_LIGHT, nullptr);
	}
	return nullptr;
}

// Must empty each set that _instance_pair() filled: the sets hold raw pointers, and an instance
// may be deleted soon after it is unpaired.
void VisualServerScene::_instance_unpair(void *p_self, void *p_a, void *p_b, void *p_pair_data) {
	VisualServerScene *self = (VisualServerScene *)p_self;
	Instance *A = (Instance *)p_a;
	Instance *B = (Instance *)p_b;
	if (A->base_type == VS::INSTANCE_LIGHT) {
		ERR_FAIL_COND(!B->is_geometry());
		A->light_info->geometries.erase(B);
		A->light_info->shadow_dirty = true;
		B->lights.erase(A);
		B->lighting_dirty = true;
	} else if (A->base_type == VS::INSTANCE_PORTAL) {
		ERR_FAIL_COND(B->base_type != VS::INSTANCE_PORTAL);
		A->portal_info->candidates.erase(B);
		B->portal_info->candidates.erase(A);
		// Both links are cleared before either search, because a portal still marked as connected
		// is skipped as a candidate. The two have already left each other's candidates, so they
		// cannot link up again here.
		if (A->portal_info->connected == B) {
			A->portal_info->connected = nullptr;
			B->portal_info->connected = nullptr;
			self->_portal_attempt_connect(A);
			self->_portal_attempt_connect(B);
		}
	} else if (A->base_type == VS::INSTANCE_ROOM) {
		ERR_FAIL_COND(!B->is_geometry());
		A->room_info->owned.erase(B);
		B->paired_rooms.erase(A);
		self->_validate_auto_room(B);
	} else {
		ERR_FAIL_COND(A->base_type != VS::INSTANCE_LIGHT);
	}
}

// Moves the point into the room's own space with the inverse cached by _update_instance(), so the
// room must have been updated since it last moved. Normals point outwards: inside means behind
// each plane, with CMP_EPSILON of slack. A room without planes holds no point.
bool VisualServerScene::_room_has_point(const Instance *p_room, const Vector3 &p_point) const {
	const Room *room = room_owner.getornull(p_room->base_rid);
	if (!room || room->planes.size() == 0 || !p_room->room_info)
		return false;
	Vector3 local = p_room->room_info->inverse.xform(p_point);
	for (int i = 0; i < room->planes.size(); i++) {
		if (room->planes[i].distance_to(local) > CMP_EPSILON)
			return false;
	}
	return true;
}

// An assigned room or the exterior flag overrides the automatic choice. The result depends on the
// box centre and on paired_rooms, so callers run this again after either has changed.
void VisualServerScene::_validate_auto_room(Instance *p_instance) {
	p_instance->auto_room = nullptr;
	if (p_instance->exterior || p_instance->room)
		return;
	Vector3 center = p_instance->transformed_aabb.pos + p_instance->transformed_aabb.size * 0.5f;
	// The room of the lowest handle that holds the centre, so the choice
	// does not depend on the pairing order.
	for (Set<Instance *>::Element *E = p_instance->paired_rooms.front(); E; E = E->next()) {
		Instance *room = E->get();
		if ((!p_instance->auto_room || room->self < p_instance->auto_room->self) && _room_has_point(room, center))
			p_instance->auto_room = room;
	}
}

// Links the portal to its nearest fitting candidate and fills both sides at once. A portal that is
// linked already or not in the octree returns unchanged, which lets callers try after a change
// without checking first.
void VisualServerScene::_portal_attempt_connect(Instance *p_portal) {
	PortalData *pd = p_portal->portal_info;
	if (!pd || pd->connected || !p_portal->octree_id)
		return;
	const Portal *portal = portal_owner.getornull(p_portal->base_rid);
	if (!portal)
		return;
	// Of the tests below, the one on the normals allows some misalignment: directly opposed
	// normals give -1, and the -0.9 limit accepts up to about 25.8 degrees off that.
	Instance *best = nullptr;
	real_t best_dist = 0;
	for (Set<Instance *>::Element *E = pd->candidates.front(); E; E = E->next()) {
		Instance *c = E->get();
		PortalData *cd = c->portal_info;
		// Portals of one room would lead back into it. Two portals without a room compare equal as
		// well, since both open onto the exterior.
		if (!cd || cd->connected || c->room == p_portal->room)
			continue;
		const Portal *cp = portal_owner.getornull(c->base_rid);
		if (!cp)
			continue;
		// Facing each other: each looks out of its own room into the other.
		if (pd->plane.normal.dot(cd->plane.normal) > -0.9f)
			continue;
		real_t dist = pd->center.distance_to(cd->center);
		// The larger range decides: with ranges 1 and 3, a distance of 2.5 passes this test.
		if (dist > MAX(portal->connect_range, cp->connect_range))
			continue;
		// Equal distances go to the lower handle, so the choice does not depend on the order of
		// the set.
		if (!best || dist < best_dist || (dist == best_dist && c->self < best->self)) {
			best = c;
			best_dist = dist;
		}
	}
	if (best) {
		pd->connected = best;
		best->portal_info->connected = p_portal;
	}
}

// Searches a new partner for the other side only; a caller that wants one for p_portal has to call
// _portal_attempt_connect() itself. The other side may pick p_portal again if it is still a
// fitting candidate.
void VisualServerScene::_portal_disconnect(Instance *p_portal) {
	PortalData *pd = p_portal->portal_info;
	if (!pd || !pd->connected)
		return;
	Instance *other = pd->connected;
	pd->connected = nullptr;
	other->portal_info->connected = nullptr;
	_portal_attempt_connect(other);
}

// --- Instances ---------------------------------------------------------------

void VisualServerScene::_queue_update(Instance *p_instance, bool p_aabb, bool p_materials) {
	p_instance->needs_update = true;
	// Requests add up until the update runs, so a later call that changes only the transform does
	// not cancel an earlier request for new bounds.
	p_instance->needs_aabb = p_instance->needs_aabb || p_aabb;
	p_instance->needs_materials = p_instance->needs_materials || p_materials;
	// An instance stands in the queue at most once. _free_instance() relies on this when it stops
	// at the first match.
	if (p_instance->update_queued)
		return;
	p_instance->update_queued = true;
	update_queue.push_back(p_instance);
}

void VisualServerScene::_pairable_for(const Instance *p_instance, uint32_t *r_type, uint32_t *r_mask, uint32_t *r_require) const {
	uint32_t type = 1u << p_instance->base_type;
	uint32_t mask = 0, require = 0;
	switch (p_instance->base_type) {
		case VS::INSTANCE_LIGHT:
			// A disabled light asks for no partners at all, so its pairs dissolve instead of being
			// filtered while rendering.
			mask = p_instance->light_info && p_instance->light_info->enabled ? (uint32_t)VS::INSTANCE_GEOMETRY_MASK : 0;
			break;
		case VS::INSTANCE_PORTAL:
			mask = 1u << VS::INSTANCE_PORTAL;
			break;
		case VS::INSTANCE_BAKED_LIGHT_SAMPLER:
			mask = 1u << VS::INSTANCE_BAKED_LIGHT;
			break;
		case VS::INSTANCE_ROOM:
			mask = VS::INSTANCE_GEOMETRY_MASK;
			// Rooms look for geometry that carries EXTERIOR_BIT, which is set below when no room
			// was assigned by hand. Geometry with an assigned room therefore needs no automatic
			// one.
			require = EXTERIOR_BIT;
			break;
		default:
			break;
	}
	if (!p_instance->room)
		type |= EXTERIOR_BIT;
	*r_type = type;
	*r_mask = mask;
	*r_require = require;
}

// Updates the pairing bits without touching the box; pairs that appear or vanish run the
// callbacks. An instance outside the octree needs nothing here, because _update_instance()
// computes fresh bits when it creates the element.
void VisualServerScene::_refresh_pairable(Instance *p_instance) {
	if (!p_instance->octree_id || !p_instance->scenario)
		return;
	uint32_t type, mask, require;
	_pairable_for(p_instance, &type, &mask, &require);
	p_instance->scenario->octree.set_pairable(p_instance->octree_id, type, mask, require);
}

void VisualServerScene::_remove_from_octree(Instance *p_instance) {
	if (!p_instance->octree_id)
		return;
	ERR_FAIL_COND(!p_instance->scenario);
	SceneOctree::ID id = p_instance->octree_id;
	// Cleared before the erase, since the unpair callbacks run from there: a zero octree_id keeps
	// _portal_attempt_connect() from linking a portal that is leaving. The copy in id is what the
	// octree still needs.
	p_instance->octree_id = 0;
	p_instance->scenario->octree.erase(id);
	if (p_instance->portal_info)
		_portal_disconnect(p_instance);
}

// Computes the box in the instance's own space; _update_instance() carries it into the world. If
// the base cannot be found, the function returns early and the old box stays.
void VisualServerScene::_update_instance_aabb(Instance *p_instance) {
	AABB new_aabb;
	if (p_instance->base_type != VS::INSTANCE_NONE && !p_instance->base_rid.is_valid()) {
		ERR_FAIL_COND(p_instance->base_type != VS::INSTANCE_NONE && !p_instance->base_rid.is_valid());
	}
	switch (p_instance->base_type) {
		case VS::INSTANCE_NONE:
			break;
		case VS::INSTANCE_MESH: {
			Mesh *mesh = mesh_owner.getornull(p_instance->base_rid);
			ERR_FAIL_COND(!mesh);
			new_aabb = mesh->aabb;
		} break;
		case VS::INSTANCE_LIGHT: {
			Light *light = light_owner.getornull(p_instance->base_rid);
			ERR_FAIL_COND(!light);
			real_t r = light->params[VS::LIGHT_PARAM_RANGE];
			if (light->light_type == VS::LIGHT_OMNI) {
				// Centred on the light: a range of 5 gives a box from -5 to 5, thus 10 wide on
				// each axis.
				new_aabb = AABB(Vector3(-r, -r, -r), Vector3(2 * r, 2 * r, 2 * r));
			} else if (light->light_type == VS::LIGHT_SPOT) {
				// The cone opens along local -Z, and the angle is measured from its axis. With
				// range 10, 30 degrees give a radius of about 5.77, and 45 degrees reach the cap
				// of 10. Close to 90 degrees the tangent runs off towards infinity, so the range
				// is used directly.
				real_t angle = light->params[VS::LIGHT_PARAM_SPOT_ANGLE];
				real_t radius = angle >= 89.9f ? r : MIN(r, r * Math::tan(Math::deg2rad(angle)));
				new_aabb = AABB(Vector3(-radius, -radius, -r), Vector3(2 * radius, 2 * radius, r));
			}
			// A directional light reaches everything: it is not placed.
		} break;
		case VS::INSTANCE_ROOM: {
			Room *room = room_owner.getornull(p_instance->base_rid);
			ERR_FAIL_COND(!room);
			new_aabb = room->bounds;
		} break;
		case VS::INSTANCE_PORTAL: {
			Portal *portal = portal_owner.getornull(p_instance->base_rid);
			ERR_FAIL_COND(!portal);
			Rect2 r;
			for (int i = 0; i < portal->shape.size(); i++) {
				if (i == 0)
					r = Rect2(portal->shape[i], Size2());
				else
					r.expand_to(portal->shape[i]);
			}
			// A portal without points keeps an empty box, whatever its connect range, and so stays
			// out of the octree.
			if (portal->shape.size()) {
				new_aabb = AABB(Vector3(r.pos.x, r.pos.y, -PORTAL_DEPTH * 0.5f), Vector3(r.size.x, r.size.y, PORTAL_DEPTH));
				// Grown by half the connect range: portals whose centres are
				// within range overlap, so the octree pairs them.
				if (portal->connect_range > 0)
					new_aabb.grow_by(portal->connect_range * 0.5f);
			}
		} break;
		default:
			break;
	}
	// An empty box is not grown: otherwise a margin alone would place an instance that has no
	// bounds, such as a directional light.
	if (p_instance->extra_margin != 0 && !_aabb_is_empty(new_aabb))
		new_aabb.grow_by(p_instance->extra_margin);
	p_instance->aabb = new_aabb;
}

// The order counts: the world box, the room's inverse and the portal's centre and plane have to be
// current before the octree is touched, because its pair callbacks read them.
void VisualServerScene::_update_instance(Instance *p_instance) {
	if (p_instance->light_info)
		p_instance->light_info->shadow_dirty = true;
	// A negative determinant means that the transform flips handedness: a scale of (-1, 1, 1)
	// gives -1, while (-1, -1, 1) gives 1 and is a plain rotation.
	p_instance->mirror = p_instance->transform.basis.determinant() < 0;
	if (!p_instance->scenario)
		return;

	// Bounds that became empty (or unusable) take the instance out of the
	// octree, which unpairs it; it comes back when it has bounds again.
	if (_aabb_is_empty(p_instance->aabb) || !_aabb_is_finite(p_instance->aabb)) {
		_remove_from_octree(p_instance);
		p_instance->transformed_aabb = AABB();
		return;
	}
	AABB world = p_instance->transform.xform(p_instance->aabb);
	if (!_aabb_is_finite(world)) {
		_remove_from_octree(p_instance);
		p_instance->transformed_aabb = AABB();
		return;
	}
	p_instance->transformed_aabb = world;

	// Lights paired already must redo their shadows because a caster moved or changed shape.
	// Lights that pair during the octree call below are marked by _instance_pair().
	if (p_instance->is_geometry()) {
		for (Set<Instance *>::Element *E = p_instance->lights.front(); E; E = E->next())
			E->get()->light_info->shadow_dirty = true;
	}
	// The affine inverse also undoes scale, so the room's planes can be tested in their own space
	// even under a stretched instance.
	if (p_instance->room_info)
		p_instance->room_info->inverse = p_instance->transform.affine_inverse();
	if (p_instance->portal_info) {
		PortalData *pd = p_instance->portal_info;
		const Portal *portal = portal_owner.getornull(p_instance->base_rid);
		pd->world_shape.clear();
		Vector3 center;
		if (portal) {
			for (int i = 0; i < portal->shape.size(); i++) {
				Vector3 p = p_instance->transform.xform(Vector3(portal->shape[i].x, portal->shape[i].y, 0));
				pd->world_shape.push_back(p);
				center += p;
			}
		}
		// Without corners the division is skipped and the centre stays at the origin.
		if (pd->world_shape.size())
			center /= (real_t)pd->world_shape.size();
		pd->center = center;
		// The basis alone is applied, because a direction must not be shifted by the origin.
		// Normalizing undoes scale, so plane distances stay in world units.
		Vector3 normal = p_instance->transform.basis.xform(Vector3(0, 0, 1)).normalized();
		pd->plane = Plane(center, normal);
	}

	SceneOctree &octree = p_instance->scenario->octree;
	if (p_instance->octree_id) {
		// The partner may now be too far away or face another way while the boxes still overlap, a
		// case in which no unpair callback would break the link.
		if (p_instance->portal_info)
			_portal_disconnect(p_instance);
		octree.move(p_instance->octree_id, world);
	} else {
		uint32_t type, mask, require;
		_pairable_for(p_instance, &type, &mask, &require);
		// The element exists before pairing calls back into the instance.
		p_instance->octree_id = octree.create(p_instance, world, type, mask, require);
	}
	// Searches with the pairs that hold after the move or creation. If a callback has already
	// linked the portal, this returns at once.
	if (p_instance->portal_info)
		_portal_attempt_connect(p_instance);
	// The centre can leave a room while the boxes still touch, so the choice is renewed even when
	// no pair changed.
	if (p_instance->is_geometry())
		_validate_auto_room(p_instance);
}

// Bounds come before placement for each instance, since _update_instance() reads the box made by
// _update_instance_aabb(). With an empty queue the call does almost nothing, so the culls and
// render_camera() can each make it.
void VisualServerScene::update_dirty_instances() {
	for (int i = 0; i < update_queue.size(); i++) {
		Instance *ins = update_queue[i];
		if (ins->needs_aabb)
			_update_instance_aabb(ins);
		// Materials per surface are the rasterizer's: nothing to size here.
		if (ins->needs_update)
			_update_instance(ins);
		ins->needs_update = ins->needs_aabb = ins->needs_materials = false;
		ins->update_queued = false;
	}
	update_queue.clear();
}

RID VisualServerScene::instance_create() {
	Instance *instance = memnew(Instance);
	RID rid = instance_owner.make_rid(instance);
	instance->self = rid;
	return rid;
}

// Undoes instance_set_base(). The octree comes first, while the data of the base still exists,
// because the unpair callbacks follow light_info, portal_info and room_info.
void VisualServerScene::_teardown_base(Instance *p_instance) {
	_remove_from_octree(p_instance);
	if (p_instance->light_info) {
		if (p_instance->scenario)
			p_instance->scenario->directional_lights.erase(p_instance);
		memdelete(p_instance->light_info);
		p_instance->light_info = nullptr;
	}
	if (p_instance->portal_info) {
		// Leaving the octree should have emptied both. A pointer left over in another portal would
		// refer to the data deleted below.
		if (p_instance->portal_info->connected || p_instance->portal_info->candidates.size())
			ERR_PRINT("BUG: Disconnected portals remain!");
		memdelete(p_instance->portal_info);
		p_instance->portal_info = nullptr;
	}
	if (p_instance->room_info) {
		// Its members go back to the exterior.
		while (p_instance->room_members.size()) {
			Instance *m = p_instance->room_members.front()->get();
			p_instance->room_members.erase(m);
			// The pointer is cleared before the refresh, so that the member regains EXTERIOR_BIT
			// and can pair with other rooms.
			m->room = nullptr;
			_refresh_pairable(m);
			// The room decides which portals may link, so a member portal gives up its partner and
			// searches again as a portal of the exterior.
			if (m->portal_info) {
				_portal_disconnect(m);
				_portal_attempt_connect(m);
			}
			_validate_auto_room(m);
		}
		memdelete(p_instance->room_info);
		p_instance->room_info = nullptr;
	}
	if (p_instance->base_rid.is_valid()) {
		Base *base = _get_base(p_instance->base_rid);
		if (base)
			base->instances.erase(p_instance);
	}
	p_instance->lights.clear();
	p_instance->paired_rooms.clear();
	p_instance->auto_room = nullptr;
	p_instance->base_type = VS::INSTANCE_NONE;
	p_instance->base_rid = RID();
	p_instance->aabb = AABB();
}

void VisualServerScene::instance_set_base(RID p_instance, RID p_base) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	_teardown_base(instance);
	if (p_base.is_valid()) {
		Base *base = _get_base(p_base);
		ERR_FAIL_COND(!base);
		instance->base_type = base->type;
		instance->base_rid = p_base;
		base->instances.insert(instance);
		switch (base->type) {
			case VS::INSTANCE_LIGHT: {
				// The data starts over with each assignment, so a light switched off by
				// instance_light_set_enabled() does not carry that setting over to its next base.
				instance->light_info = memnew(LightData);
				// A directional light has an empty box and is not in the octree; this list is how
				// render_camera() finds it. Without a scenario yet, instance_set_scenario() adds
				// it later.
				if (instance->scenario && static_cast<Light *>(base)->light_type == VS::LIGHT_DIRECTIONAL)
					instance->scenario->directional_lights.push_back(instance);
			} break;
			case VS::INSTANCE_ROOM:
				instance->room_info = memnew(RoomData);
				break;
			case VS::INSTANCE_PORTAL:
				instance->portal_info = memnew(PortalData);
				break;
			default:
				break;
		}
	}
	_queue_update(instance, true, true);
}

RID VisualServerScene::instance_get_base(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->base_rid;
}

void VisualServerScene::instance_set_scenario(RID p_instance, RID p_scenario) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	Scenario *scenario = nullptr;
	if (p_scenario.is_valid()) {
		scenario = scenario_owner.getornull(p_scenario);
		ERR_FAIL_COND(!scenario);
	}
	// Besides saving work, this keeps a directional light from being listed twice.
	if (instance->scenario == scenario)
		return;
	if (instance->scenario) {
		Scenario *old = instance->scenario;
		if (instance->light_info)
			old->directional_lights.erase(instance);
		// Has to happen while the scenario pointer is set, because the element lives in that
		// scenario's octree.
		_remove_from_octree(instance);
		if (!old->instances.has(instance))
			ERR_PRINT("no scenario E? Bug?");
		old->instances.erase(instance);
		instance->scenario = nullptr;
	}
	if (scenario) {
		instance->scenario = scenario;
		scenario->instances.insert(instance);
		if (instance->light_info) {
			Light *light = light_owner.getornull(instance->base_rid);
			if (light && light->light_type == VS::LIGHT_DIRECTIONAL)
				scenario->directional_lights.push_back(instance);
		}
		// Placement waits for the queue: octree_id is zero at this point, so _update_instance()
		// creates a new element in the new octree.
		_queue_update(instance, true, false);
	}
}

RID VisualServerScene::instance_get_scenario(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->scenario ? instance->scenario->self : RID();
}

void VisualServerScene::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// Read while a camera renders, so nothing has to be queued.
	instance->layer_mask = p_mask;
}

uint32_t VisualServerScene::instance_get_layer_mask(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->layer_mask;
}

void VisualServerScene::instance_set_transform(RID p_instance, const Transform &p_transform) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// Callers that set the same transform each frame cause no octree move and no shadow update
	// this way. The comparison is exact.
	if (instance->transform == p_transform)
		return;
	instance->transform = p_transform;
	_queue_update(instance, false, false);
}

Transform VisualServerScene::instance_get_transform(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, Transform());
	return instance->transform;
}

void VisualServerScene::instance_attach_object_instance_ID(RID p_instance, uint32_t p_id) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->object_id = p_id;
}

uint32_t VisualServerScene::instance_get_object_instance_ID(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->object_id;
}

void VisualServerScene::instance_set_exterior(RID p_instance, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->exterior = p_enabled;
	_validate_auto_room(instance);
}

bool VisualServerScene::instance_is_exterior(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	return instance->exterior;
}

void VisualServerScene::instance_set_room(RID p_instance, RID p_room) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	Instance *room = nullptr;
	if (p_room.is_valid()) {
		room = instance_owner.getornull(p_room);
		ERR_FAIL_COND(!room);
		ERR_FAIL_COND(room->base_type != VS::INSTANCE_ROOM);
		ERR_FAIL_COND(room == instance);
	}
	if (instance->room == room)
		return;
	// The room pointer and the room_members set have to agree: _teardown_base() goes through the
	// set to clear the pointers when the room goes away.
	if (instance->room)
		instance->room->room_members.erase(instance);
	instance->room = room;
	if (room)
		room->room_members.insert(instance);
	// EXTERIOR_BIT follows the room, so pairs with rooms are dropped or regained here without a
	// move.
	_refresh_pairable(instance);
	if (instance->portal_info) {
		// The present link may now join two portals of the same room, so it is given up and the
		// search runs under the new room.
		_portal_disconnect(instance);
		_portal_attempt_connect(instance);
	}
	_validate_auto_room(instance);
}

RID VisualServerScene::instance_get_room(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->room ? instance->room->self : RID();
}

void VisualServerScene::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->extra_margin = p_margin;
	_queue_update(instance, true, false);
}

float VisualServerScene::instance_get_extra_visibility_margin(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->extra_margin;
}

Vector<RID> VisualServerScene::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, Vector<RID>());
	update_dirty_instances();
	// Uses the same scratch array as render_camera(), hence the copy into handles right away. The
	// count stops at MAX_PICK_RESULTS, and the caller gets no sign when results were cut off.
	int n = scenario->octree.cull_aabb(p_aabb, (void **)instance_cull_result, MAX_PICK_RESULTS);
	Vector<RID> out;
	for (int i = 0; i < n; i++)
		out.push_back(instance_cull_result[i]->self);
	return out;
}

Vector<RID> VisualServerScene::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, Vector<RID>());
	update_dirty_instances();
	// The ray is a segment: what lies beyond p_to is not asked for.
	int n = scenario->octree.cull_segment(p_from, p_to, (void **)instance_cull_result, MAX_PICK_RESULTS);
	Vector<RID> out;
	for (int i = 0; i < n; i++)
		out.push_back(instance_cull_result[i]->self);
	return out;
}

Vector<RID> VisualServerScene::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, Vector<RID>());
	// More than 32 planes are refused outright, not trimmed, and the caller gets an empty list.
	ERR_FAIL_COND_V(p_convex.size() > 32, Vector<RID>());
	update_dirty_instances();
	int n = scenario->octree.cull_convex(p_convex.ptr(), p_convex.size(), (void **)instance_cull_result, MAX_PICK_RESULTS);
	Vector<RID> out;
	for (int i = 0; i < n; i++)
		out.push_back(instance_cull_result[i]->self);
	return out;
}

void VisualServerScene::instance_geometry_set_flag(RID p_instance, VS::InstanceFlags p_flag, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_INDEX(p_flag, VS::INSTANCE_FLAG_MAX);
	instance->flags[p_flag] = p_enabled;
}

bool VisualServerScene::instance_geometry_get_flag(RID p_instance, VS::InstanceFlags p_flag) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	ERR_FAIL_INDEX_V(p_flag, VS::INSTANCE_FLAG_MAX, false);
	return instance->flags[p_flag];
}

void VisualServerScene::instance_geometry_set_cast_shadows_setting(RID p_instance, VS::ShadowCastingSetting p_setting) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_INDEX(p_setting, 4);
	instance->cast_shadows = p_setting;
}

VS::ShadowCastingSetting VisualServerScene::instance_geometry_get_cast_shadows_setting(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, VS::SHADOW_CASTING_SETTING_OFF);
	return instance->cast_shadows;
}

void VisualServerScene::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->material_override = p_material;
}

RID VisualServerScene::instance_geometry_get_material_override(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	return instance->material_override;
}

void VisualServerScene::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// The limits are compared when a camera renders, where an end of zero or less means no range
	// at all.
	instance->draw_range_begin = p_min;
	instance->draw_range_end = p_max;
}

float VisualServerScene::instance_geometry_get_draw_range_min(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->draw_range_begin;
}

float VisualServerScene::instance_geometry_get_draw_range_max(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	return instance->draw_range_end;
}

void VisualServerScene::instance_light_set_enabled(RID p_instance, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_COND(!instance->light_info);
	if (instance->light_info->enabled == p_enabled)
		return;
	instance->light_info->enabled = p_enabled;
	// The pairing mask depends on the switch. Turning the light off dissolves its pairs, and the
	// callbacks mark the geometry so that its light list is rebuilt.
	_refresh_pairable(instance);
}

bool VisualServerScene::instance_light_is_enabled(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, false);
	ERR_FAIL_COND_V(!instance->light_info, false);
	return instance->light_info->enabled;
}

// Shows the octree as of the last update; changes still in the queue are not applied first. An
// instance that is not placed has no pairs.
int VisualServerScene::instance_get_pair_count(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, 0);
	if (!instance->octree_id || !instance->scenario)
		return 0;
	return instance->scenario->octree.get_pair_count(instance->octree_id);
}

RID VisualServerScene::portal_instance_get_connection(RID p_instance) const {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND_V(!instance, RID());
	ERR_FAIL_COND_V(!instance->portal_info, RID());
	return instance->portal_info->connected ? instance->portal_info->connected->self : RID();
}

// --- Camera render -----------------------------------------------------------

void VisualServerScene::_portal_walk(Instance *p_portal, const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth) {
	// Counts portal visits over the whole camera, including those turned away below. Branching
	// paths can multiply quickly, and this bounds their sum: visit 4096 still runs, visit 4097
	// returns.
	if (++portal_walk_steps > MAX_PORTAL_WALK_STEPS)
		return;
	PortalData *pd = p_portal->portal_info;
	if (!pd || !pd->connected || !p_portal->octree_id || pd->world_shape.size() < 3)
		return;
	const Portal *portal = portal_owner.getornull(p_portal->base_rid);
	if (!portal || !portal->enabled)
		return;
	// Seen from its own side only (the camera is behind its outward face).
	if (pd->plane.distance_to(p_cam_pos) >= 0)
		return;
	if (portal->disable_distance > 0 && p_cam_pos.distance_to(pd->center) > portal->disable_distance)
		return;
	// The planes are those already narrowed by earlier portals, so a portal seen through another
	// must lie within that opening.
	if (!p_portal->transformed_aabb.intersects_convex_shape(p_planes, p_plane_count))
		return;

	// Narrow the view to what the portal's opening lets through: beyond
	// its plane and inside the planes through the camera and its edges.
	Plane planes[MAX_WALK_PLANES];
	// Each portal with four corners adds five planes: from the frustum's 6 the count goes to 11,
	// 16, 21, 26 and 31. A sixth portal then has room for its own plane only.
	int count = 0;
	for (int i = 0; i < p_plane_count && count < MAX_WALK_PLANES; i++)
		planes[count++] = p_planes[i];
	// Points in front of a plane count as outside. Negated, the portal's plane cuts away the near
	// side and keeps what lies beyond the opening.
	if (count < MAX_WALK_PLANES)
		planes[count++] = -pd->plane;
	const int n = pd->world_shape.size();
	for (int i = 0; i < n && count < MAX_WALK_PLANES; i++) {
		const Vector3 &a = pd->world_shape[i];
		const Vector3 &b = pd->world_shape[(i + 1) % n];
		Vector3 normal = (a - p_cam_pos).cross(b - p_cam_pos);
		// When the camera is in line with an edge, the cross product vanishes and no plane exists.
		// Leaving the edge out can only let more through.
		if (normal.length_squared() < CMP_EPSILON2)
			continue;
		normal.normalize();
		Plane edge(p_cam_pos, normal);
		// The centre of the opening has to be on the inner side. Flipping by that test makes the
		// winding of the shape irrelevant.
		if (edge.distance_to(pd->center) > 0)
			edge = -edge;
		planes[count++] = edge;
	}

	// The view continues where the partner portal stands; a partner without a room leads outside.
	Instance *target = pd->connected->room;
	if (target)
		_walk_room(target, p_cam_pos, planes, count, p_depth + 1);
	else
		_walk_exterior(p_cam_pos, planes, count, p_depth + 1, p_portal->scenario);
}

void VisualServerScene::_walk_room(Instance *p_room, const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth) {
	RoomData *rd = p_room->room_info;
	if (!rd)
		return;
	// Stamped before the limits are checked, so the last room on a long path is still drawn
	// although its portals are not followed.
	rd->reached_pass = render_pass;
	// A room already on this walk's path ends it: portals may form cycles.
	if (rd->walk_depth > 0 || p_depth >= MAX_PORTAL_DEPTH)
		return;
	// Marks the room only while the walk is inside it. Another portal may lead here again later
	// with a different view, so this is no visited flag.
	rd->walk_depth++;
	for (Set<Instance *>::Element *E = p_room->room_members.front(); E; E = E->next()) {
		if (E->get()->base_type == VS::INSTANCE_PORTAL)
			_portal_walk(E->get(), p_cam_pos, p_planes, p_plane_count, p_depth);
	}
	rd->walk_depth--;
}

void VisualServerScene::_walk_exterior(const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth, Scenario *p_scenario) {
	exterior_reached = true;
	if (exterior_walk_active || p_depth >= MAX_PORTAL_DEPTH || !p_scenario)
		return;
	// Plays the part that walk_depth has for rooms. It also protects exterior_portal_result, which
	// a nested walk would overwrite while the loop below is still reading it.
	exterior_walk_active = true;
	int found = p_scenario->octree.cull_convex(p_planes, p_plane_count, (void **)exterior_portal_result, MAX_EXTERIOR_PORTALS + 1, 1u << VS::INSTANCE_PORTAL);
	int exterior_portal_cull_count = 0;
	for (int i = 0; i < found; i++) {
		Instance *p = exterior_portal_result[i];
		// Portals with a room are followed from that room in _walk_room().
		if (p->room)
			continue;
		ERR_CONTINUE(exterior_portal_cull_count >= MAX_EXTERIOR_PORTALS);
		exterior_portal_cull_count++;
		_portal_walk(p, p_cam_pos, p_planes, p_plane_count, p_depth);
	}
	exterior_walk_active = false;
}

// Call before the frame's cameras: the counters start at zero here, each render_camera() adds to
// them, and end_frame() keeps the sum. The switches read here hold for all cameras of the frame.
void VisualServerScene::begin_frame() {
	// Read every frame, with keys made once: a steady frame allocates nothing.
	static const String room_cull_key = "render/room_cull_enabled";
	static const String light_discard_key = "render/light_discard_enabled";
	static const String shadows_key = "render/shadows_enabled";
	room_cull_enabled = GLOBAL_DEF(room_cull_key, true);
	light_discard_enabled = GLOBAL_DEF(light_discard_key, true);
	shadows_enabled = GLOBAL_DEF(shadows_key, true);
	frame_info = FrameInfo();
	update_dirty_instances();
}

void VisualServerScene::end_frame() {
	last_frame_info = frame_info;
}

void VisualServerScene::render_camera(RID p_camera, RID p_scenario, const VS::ViewportRect &p_rect) {
	Camera *camera = camera_owner.getornull(p_camera);
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	// An empty rectangle has to stop here, since the height is a divisor in the aspect below.
	if (!camera || !scenario || p_rect.width <= 0 || p_rect.height <= 0)
		return;
	update_dirty_instances();
	// A new number makes the drawn, culled and reached stamps of earlier cameras stale at once, so
	// no instance has to be reset.
	render_pass++;

	// 1. The camera.
	CameraMatrix projection;
	const real_t aspect = p_rect.width / (real_t)p_rect.height;
	if (camera->type == Camera::ORTHOGONAL)
		projection.set_orthogonal(camera->size, aspect, camera->znear, camera->zfar, camera->vaspect);
	else
		projection.set_perspective(camera->fov, aspect, camera->znear, camera->zfar, camera->vaspect);
	const Transform &cam_xform = camera->transform;
	const Vector3 cam_pos = cam_xform.origin;
	Plane planes[6];
	projection.get_projection_planes(cam_xform, planes);
	// The camera looks along its local -Z axis. Distances to view_plane therefore grow with depth
	// and are negative behind the camera.
	const Vector3 view_dir = -cam_xform.basis.get_axis(2).normalized();
	const Plane view_plane(cam_pos, view_dir);
	// Starts inside out, so the first drawn instance sets both ends. If nothing is drawn, near
	// stays at zfar and far at znear.
	real_t shadow_near = camera->zfar, shadow_far = camera->znear;

	// 2. The frustum.
	int cull_count = scenario->octree.cull_convex(planes, 6, (void **)instance_cull_result, MAX_INSTANCE_CULL);

	// 3. Rooms and portals.
	exterior_reached = true;
	portal_walk_steps = 0;
	if (room_cull_enabled) {
		int found = scenario->octree.cull_point(cam_pos, (void **)room_cull_result, MAX_ROOM_CULL, 1u << VS::INSTANCE_ROOM);
		int inside = 0;
		// The octree finds rooms by their boxes; the planes decide which really hold the camera.
		// Where rooms overlap, more than one is kept and each starts its own walk.
		for (int i = 0; i < found; i++) {
			if (_room_has_point(room_cull_result[i], cam_pos))
				room_cull_result[inside++] = room_cull_result[i];
		}
		exterior_reached = false;
		if (inside) {
			for (int i = 0; i < inside; i++)
				_walk_room(room_cull_result[i], cam_pos, planes, 6, 0);
		} else {
			_walk_exterior(cam_pos, planes, 6, 0, scenario);
		}
	}

	// 4. What the camera draws.
	int light_count = 0;
	int geometry_count = 0;
	Instance **geometry = instance_cull_result; // compacted in place
	for (int i = 0; i < cull_count; i++) {
		Instance *ins = instance_cull_result[i];
		if (!(ins->layer_mask & camera->visible_layers))
			continue;
		if (ins->base_type == VS::INSTANCE_LIGHT) {
			if (light_count >= MAX_LIGHTS_CULLED)
				continue;
			real_t dmin, dmax;
			ins->transformed_aabb.project_range_in_plane(view_plane, dmin, dmax);
			// The nearest point of the light's box along the view, so a light that surrounds the
			// camera has a negative distance and sorts to the front.
			ins->light_info->sort_distance = dmin;
			ins->light_info->last_cull_pass = render_pass;
			light_cull_result[light_count++] = ins;
			continue;
		}
		if (!ins->is_geometry())
			continue;
		if (!ins->flags[VS::INSTANCE_FLAG_VISIBLE] || ins->cast_shadows == VS::SHADOW_CASTING_SETTING_SHADOWS_ONLY)
			continue;
		if (ins->draw_range_end > 0) {
			// The near plane faces the camera, so depth beyond it comes out negative and is turned
			// around. With a range of 10 to 20, a distance of 10 is drawn and 20 is not; two
			// instances with ranges 0 to 10 and 10 to 20 thus swap without overlap.
			real_t d = -planes[CameraMatrix::PLANE_NEAR].distance_to(ins->transform.origin);
			if (d < 0)
				d = 0;
			if (d < ins->draw_range_begin || d >= ins->draw_range_end)
				continue;
		}
		if (room_cull_enabled) {
			// A room counts if a walk stamped it during this pass. Instances without one follow
			// exterior_reached instead.
			Instance *room = ins->get_room();
			if (room ? (!room->room_info || room->room_info->reached_pass != render_pass) : !exterior_reached)
				continue;
		}
		real_t dmin, dmax;
		ins->transformed_aabb.project_range_in_plane(view_plane, dmin, dmax);
		if (dmin < shadow_near)
			shadow_near = dmin;
		if (dmax > shadow_far)
			shadow_far = dmax;
		ins->drawn_pass = render_pass;
		// The write position cannot pass i, so the slot being overwritten has already been read.
		geometry[geometry_count++] = ins;
	}

	// 5. Shadow range.
	shadow_near = MAX(shadow_near, camera->znear);
	// Boxes can reach behind the camera or past the far plane, while shadows need cover only the
	// range between the two.
	shadow_far = MIN(shadow_far, camera->zfar);

	// 6. Lights that light nothing drawn go; the rest nearest first.
	if (light_discard_enabled) {
		int kept = 0;
		for (int i = 0; i < light_count; i++) {
			Instance *l = light_cull_result[i];
			bool lit = false;
			// Relies on the drawn_pass stamps of step 4, so it cannot run earlier. The first drawn
			// neighbour is enough to keep the light.
			for (Set<Instance *>::Element *E = l->light_info->geometries.front(); E && !lit; E = E->next())
				lit = E->get()->drawn_pass == render_pass;
			if (lit)
				light_cull_result[kept++] = l;
		}
		light_count = kept;
	}
	// Insertion sort in place, by distance and then by handle, so lights at equal distance do not
	// change places between frames.
	for (int i = 1; i < light_count; i++) {
		Instance *l = light_cull_result[i];
		int j = i;
		while (j > 0 && (light_cull_result[j - 1]->light_info->sort_distance > l->light_info->sort_distance || (light_cull_result[j - 1]->light_info->sort_distance == l->light_info->sort_distance && light_cull_result[j - 1]->self > l->self))) {
			light_cull_result[j] = light_cull_result[j - 1];
			j--;
		}
		light_cull_result[j] = l;
	}

	// 7-8. The render list.
	SceneRenderList &rl = render_list;
	rl.clear();
	rl.camera = p_camera;
	rl.scenario = p_scenario;
	// The camera's own environment wins, then the scenario's, then the fallback, which may itself
	// be empty.
	rl.environment = camera->env.is_valid() ? camera->env : (scenario->environment.is_valid() ? scenario->environment : scenario->fallback_environment);
	rl.debug_mode = scenario->debug;
	rl.rect = p_rect;
	rl.camera_transform = cam_xform;
	rl.projection = projection;
	rl.z_near = camera->znear;
	rl.z_far = camera->zfar;
	rl.shadow_near = shadow_near;
	rl.shadow_far = shadow_far;
	rl.culled_count = cull_count;
	for (int i = 0; i < scenario->directional_lights.size(); i++) {
		Instance *l = scenario->directional_lights[i];
		ERR_CONTINUE(!l->light_info);
		rl.directional_lights.push_back(l->self);
	}
	for (int i = 0; i < light_count; i++)
		rl.lights.push_back(light_cull_result[i]->self);
	for (int i = 0; i < geometry_count; i++) {
		Instance *ins = geometry[i];
		ERR_CONTINUE(!((1 << ins->base_type) & VS::INSTANCE_GEOMETRY_MASK));
		// Set by the pair callbacks. Geometry whose lights did not change reuses its sorted list
		// from earlier frames.
		if (ins->lighting_dirty) {
			ins->light_list.clear();
			for (Set<Instance *>::Element *E = ins->lights.front(); E; E = E->next())
				ins->light_list.push_back(E->get()->self);
			// By handle, so that the order does not depend on addresses.
			for (int a = 1; a < ins->light_list.size(); a++) {
				RID r = ins->light_list[a];
				int b = a;
				while (b > 0 && ins->light_list[b - 1] > r) {
					ins->light_list[b] = ins->light_list[b - 1];
					b--;
				}
				ins->light_list[b] = r;
			}
			ins->lighting_dirty = false;
		}
		SceneRenderList::Geometry g;
		g.instance = ins->self;
		g.base = ins->base_rid;
		g.base_type = ins->base_type;
		g.transform = ins->transform;
		g.mirror = ins->mirror;
		g.aabb = ins->transformed_aabb;
		g.material_override = ins->material_override;
		g.cast_shadows = ins->cast_shadows;
		g.object_id = ins->object_id;
		// The lights of all geometry share one flat array, and each entry keeps its start and
		// count: after a first entry with 2 lights (0, 2), the next one starts at 2.
		g.light_from = rl.lights_of_geometry.size();
		g.light_count = ins->light_list.size();
		for (int j = 0; j < ins->light_list.size(); j++)
			rl.lights_of_geometry.push_back(ins->light_list[j]);
		rl.geometry.push_back(g);
	}

	frame_info.instances_culled += cull_count;
	frame_info.instances_drawn += rl.geometry.size();
	frame_info.lights += rl.lights.size() + rl.directional_lights.size();
	frame_info.instance_lights += rl.lights_of_geometry.size();

	if (rasterizer)
		rasterizer->scene_render_list(rl);
}

// --- Freeing -----------------------------------------------------------------

void VisualServerScene::_free_instance(Instance *p_instance) {
	// The queue holds raw pointers, so the instance has to leave it before being deleted. Later
	// entries move up by one and keep their order.
	for (int i = 0; i < update_queue.size(); i++) {
		if (update_queue[i] == p_instance) {
			for (int j = i + 1; j < update_queue.size(); j++)
				update_queue[j - 1] = update_queue[j];
			update_queue.resize(update_queue.size() - 1);
			break;
		}
	}
	// The room would otherwise keep a pointer to a deleted member and follow it on the next walk.
	if (p_instance->room) {
		p_instance->room->room_members.erase(p_instance);
		p_instance->room = nullptr;
	}
	_teardown_base(p_instance);
	if (p_instance->scenario) {
		p_instance->scenario->instances.erase(p_instance);
		p_instance->scenario = nullptr;
	}
	instance_owner.free(p_instance->self);
	memdelete(p_instance);
}

void VisualServerScene::_free_base(Base *p_base, RID p_rid) {
	while (p_base->instances.size()) {
		Instance *ins = p_base->instances.front()->get();
		_teardown_base(ins); // erases it from the base's set
		// The instances outlive their base: with no base left, the queued update gives them an
		// empty box.
		_queue_update(ins, true, true);
	}
}

bool VisualServerScene::free(RID p_rid) {
	if (Instance *instance = instance_owner.getornull(p_rid)) {
		_free_instance(instance);
	} else if (Scenario *scenario = scenario_owner.getornull(p_rid)) {
		// Instances survive their scenario. Detaching them takes each out of the octree and out of
		// this set, which is what ends the loop.
		while (scenario->instances.size()) {
			Instance *ins = scenario->instances.front()->get();
			instance_set_scenario(ins->self, RID());
		}
		scenario_owner.free(p_rid);
		memdelete(scenario);
	} else if (Camera *camera = camera_owner.getornull(p_rid)) {
		camera_owner.free(p_rid);
		memdelete(camera);
	} else if (Mesh *mesh = mesh_owner.getornull(p_rid)) {
		// The users let go while the handle still resolves: _teardown_base() finds the base
		// through it to leave the set, and the loop in _free_base() ends only when that set is
		// empty. The same order holds for the other bases below.
		_free_base(mesh, p_rid);
		mesh_owner.free(p_rid);
		memdelete(mesh);
	} else if (Light *light = light_owner.getornull(p_rid)) {
		_free_base(light, p_rid);
		light_owner.free(p_rid);
		memdelete(light);
	} else if (Room *room = room_owner.getornull(p_rid)) {
		_free_base(room, p_rid);
		room_owner.free(p_rid);
		memdelete(room);
	} else if (Portal *portal = portal_owner.getornull(p_rid)) {
		_free_base(portal, p_rid);
		portal_owner.free(p_rid);
		memdelete(portal);
	} else {
		return false;
	}
	return true;
}

// Instances go first, so scenarios and bases have no users left when their turn comes. The handles
// are gathered beforehand, so freeing does not disturb the list being walked. A second call finds
// the owners empty.
void VisualServerScene::finish() {
	List<RID> rids;
	instance_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	rids.clear();
	scenario_owner.get_owned_list(&rids);
	camera_owner.get_owned_list(&rids);
	mesh_owner.get_owned_list(&rids);
	light_owner.get_owned_list(&rids);
	room_owner.get_owned_list(&rids);
	portal_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	update_queue.reset();
	render_list.directional_lights.reset();
	render_list.lights.reset();
	render_list.geometry.reset();
	render_list.lights_of_geometry.reset();
}

VisualServerScene::VisualServerScene() {
	// The arrays are allocated once and reused by the culls, with the limits passed there as their
	// sizes; a larger limit in a cull needs a larger array here.
	instance_cull_result = memnew_arr(Instance *, MAX_INSTANCE_CULL);
	light_cull_result = memnew_arr(Instance *, MAX_LIGHTS_CULLED);
	room_cull_result = memnew_arr(Instance *, MAX_ROOM_CULL);
	// The extra slot lets a cull return one portal more than the limit, so that reaching the limit
	// can be noticed.
	exterior_portal_result = memnew_arr(Instance *, MAX_EXTERIOR_PORTALS + 1);
}

VisualServerScene::~VisualServerScene() {
	finish();
	memdelete_arr(instance_cull_result);
	memdelete_arr(light_cull_result);
	memdelete_arr(room_cull_result);
	memdelete_arr(exterior_portal_result);
}
