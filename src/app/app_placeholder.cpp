// The application library; the root state and the sign-in screen live here.
