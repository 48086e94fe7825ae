pelko_fuzz(ninep_decode ninep)
