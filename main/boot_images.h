#ifndef VX_MAIN_BOOT_IMAGES_H
#define VX_MAIN_BOOT_IMAGES_H

// The built-in boot splash and window icon, PNG files embedded at build time
// (main/boot_images/, drawn by make_boot_images.py there).
extern const unsigned char boot_splash_png[];
extern const int boot_splash_png_size;
extern const unsigned char app_icon_png[];
extern const int app_icon_png_size;

#endif
