// placeholder until the GNU Go game is written
