# (korvalent_web_package / korvalent_embed_assets go here)
